#!/usr/bin/env bash
# runs.sh SYSTEM_BENCH SCRIPT
set -uo pipefail
bench=$1 script=$2
fail=0
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
expect() {  # name, got, want
  if [ "$2" != "$3" ]; then echo "FAIL $1: got '$2', want '$3'"; fail=1; fi
}

# One emulated second is 1600 ticks of 641 steps; idle at the prompt our
# firmware sleeps between its 400 keyboard scans and executes about 16,000
# of them (96,000 at the old 256 scans a second, when each scan ran the
# whole scan and its main loop).
for mode in 0 1 2 3; do
  out=$("$bench" --mode "$mode" --seconds 1 --warmup 1) || { echo "FAIL mode $mode: exit $?"; fail=1; continue; }
  echo "$out"
  expect "mode $mode seconds" "$(field emulated_seconds "$out")" 1.000
  n=$(field instructions "$out")
  if ! [ "${n:-0}" -gt 0 ] || ! [ "$n" -le 20000 ]; then echo "FAIL mode $mode: idle instructions $n"; fail=1; fi
done

# Scripted buttons type on the firmware, and the fps figure is drawn.
out=$("$bench" --fps --seconds 4 --warmup 1 --script "$script") || { echo "FAIL script: exit $?"; fail=1; }
echo "$out"
expect "script seconds" "$(field emulated_seconds "$out")" 4.000
expect "script link" "$(field link_bytes "$out")" 6  # 1+2=3 and a line feed

# Once the keys are let go, the scan is back to its one read.
out=$("$bench" --mode 0 --seconds 1 --warmup 6 --script "$script") || { echo "FAIL after typing: exit $?"; fail=1; }
echo "$out"
n=$(field instructions "$out")
if ! [ "${n:-0}" -gt 0 ] || ! [ "$n" -le 20000 ]; then echo "FAIL after typing: idle instructions $n"; fail=1; fi

# Our benchmark image never stops within its first seconds: every step is
# an instruction.
out=$("$bench" --busy --seconds 1 --warmup 1) || { echo "FAIL busy: exit $?"; fail=1; }
echo "$out"
expect "busy instructions" "$(field instructions "$out")" 1025600

# The grey test card, opened during the warm-up: the firmware sleeps under
# it, its level-1 interrupt moving the LCD address.
out=$("$bench" --grey --mode 0 --seconds 1) || { echo "FAIL grey: exit $?"; fail=1; }
echo "$out"
expect "grey seconds" "$(field emulated_seconds "$out")" 1.000
n=$(field instructions "$out")
if ! [ "${n:-0}" -gt 0 ] || ! [ "$n" -le 20000 ]; then echo "FAIL grey: idle instructions $n"; fail=1; fi

# Bad options are refused with exit code 2.
for bad in "--mode 4" "--seconds x" "--frobnicate" "--grey --script $script"; do
  "$bench" $bad >/dev/null 2>&1
  expect "'$bad'" "$?" 2
done
exit $fail
