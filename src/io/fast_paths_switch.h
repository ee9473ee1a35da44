// The engine's fast paths (decoded statements, fused loops, views of the read window) are
// shortcuts that must leave every observable byte as the statements run one by one leave it.
// A build configured with -DHEWCUT_FAST_PATHS=OFF compiles them out (HEWCUT_NO_FAST_PATHS),
// so that its pieces, console and exit status can be compared with the normal build's. The
// io layer is the lowest that has shortcuts of its own; the layers above it test the same
// switch.
#pragma once

namespace hewcut {

#ifdef HEWCUT_NO_FAST_PATHS
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

}  // namespace hewcut
