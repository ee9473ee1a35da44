#!/usr/bin/env bash
# Builds hewcut and splits a generated sample file into pieces of 10000 bytes, unattended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target hewcut_program >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# 25000 bytes of numbered lines with CR LF line ends.
for i in $(seq 1 2500); do printf 'line %03d\r\n' "$((i % 1000))"; done > BIG.TXT
"$root/build/hewcut" BIG.TXT /ans=s,10000,n,,n
echo
ls -l
