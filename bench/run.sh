#!/usr/bin/env bash
# Builds hewcut for speed and measures it against the standard splitters:
#   bench/run.sh [--size 1G] [--runs 5] [--only W1,W5,S3] [--tmp DIR] [--one-cpu | --both]
#                [--json FILE] [--chart FILE.svg]
#   bench/run.sh --chart-from FILE.json --chart FILE.svg
# Every argument goes to bench/run.py as it is.
# The inputs (5 files of --size bytes) and every piece live in a temporary directory under
# --tmp (default $TMPDIR or /tmp), which is deleted at the end. HEWCUT_BENCH_BUILD names the
# build directory (default build-release).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HEWCUT_BENCH_BUILD:-$root/build-release}"
"$root/tools/install-deps"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target hewcut_program >/dev/null
exec python3 "$root/bench/run.py" --hewcut "$build/hewcut" "$@"
