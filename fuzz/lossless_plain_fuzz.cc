// The lossless target again, on the engine built without its fast paths (every statement run
// one by one), so that both engines are held to the same pieces on the same inputs. Its seed
// corpus is the lossless target's (fuzz/run and the build name the two alike).
#include "fuzz/lossless_fuzz.cc"
