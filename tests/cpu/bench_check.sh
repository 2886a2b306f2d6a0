#!/usr/bin/env bash
# Runs the benchmark image and compares the D0 it stops with against the
# checksum that the same C computes on this host.
#   bench_check.sh BENCH_EXPECTED CPU_BENCH [IMAGE]
set -euo pipefail
expected=$("$1")
line=$("$2" ${3:+"$3"})
echo "$line"
d0=$(sed -n 's/^instructions=[0-9]* d0=\(0x[0-9A-F]*\) .*/\1/p' <<<"$line")
if [ "$d0" != "$expected" ]; then
  echo "The 68000 stopped with d0=${d0:-?}; the host computes $expected."
  exit 1
fi
echo "d0 is the host's checksum."
