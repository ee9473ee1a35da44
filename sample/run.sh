#!/usr/bin/env bash
# Builds hewcut and splits a generated sample file into pieces of 10000 bytes, unattended. The
# input and its pieces stay in sample/out for a look; the next run replaces them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target hewcut_program >/dev/null
out="$root/sample/out"
mkdir -p "$out"
cd "$out"
# Only what an earlier run of this script left there.
rm -f BIG.TXT BIG.[0-9][0-9][0-9]
# 25000 bytes of numbered lines with CR LF line ends.
for i in $(seq 1 2500); do printf 'line %03d\r\n' "$((i % 1000))"; done > BIG.TXT
"$root/build/hewcut" BIG.TXT /ans=s,10000,n,,n
echo
ls -l
cat BIG.[0-9][0-9][0-9] | cmp - BIG.TXT
echo "Pieces are in $out"
echo "Put back together with cat BIG.[0-9][0-9][0-9] > BIG.TXT they give BIG.TXT again (checked)."
