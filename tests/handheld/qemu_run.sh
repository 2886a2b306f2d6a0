#!/usr/bin/env bash
# Runs the static MIPS build of the program under qemu-mipsel, on the
# console's processor (a release-1 MIPS32 without a floating-point unit), on a
# script in a data directory of its own; what the calculator sent over the
# link must be the expected text.
#   qemu_run.sh QEMU PROGRAM DATA ROM SCRIPT EXPECTED
set -euo pipefail
qemu=$1 program=$2 data=$3 rom=$4 script=$5 expected=$6

# User-mode emulation runs the program's system calls on this machine: a
# build that maps the clock registers must never start here.
if grep -q /dev/mem "$program"; then
  echo "qemu_run: $program names /dev/mem (a handheld build?); not running it" >&2
  exit 1
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/pocket92-qemu.XXXXXX")
trap 'rm -rf "$home"' EXIT
cp -r "$data/." "$home/"
cp "$rom" "$home/ti92.rom"
mkdir -p "$home/dev" "$home/scr"
: > "$home/dev/ti"
cp "$script" "$home/script.txt"

status=0
(cd "$home" && timeout 150 "$qemu" -cpu 4KEcR1 "$program" --headless --script script.txt >output.txt 2>&1) || status=$?
if [ $status -ne 0 ]; then
  echo "qemu_run: the program ended with $status" >&2
  cat "$home/output.txt" >&2
  exit 1
fi
if ! cmp -s "$home/dev/ti" "$expected"; then
  echo "qemu_run: the link device holds:" >&2
  od -c "$home/dev/ti" | head -20 >&2
  echo "expected:" >&2
  cat "$expected" >&2
  exit 1
fi
echo "qemu_run: $(tr '\n' ' ' < "$home/dev/ti")"
