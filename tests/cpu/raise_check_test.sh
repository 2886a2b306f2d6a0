#!/bin/bash
# The check on a tree of its own: passes on a clean one, fails on a planted
# setter.
#   raise_check_test.sh CHECK
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cpu" "$tree/machine"
printf 'inline void raise_special(uint32_t f) { SpecialFlags |= f; }\n' > "$tree/cpu/state.h"
printf 'void f() { raise_special(SF_IRQ_CHECK); }\n' > "$tree/machine/io_ports.cpp"
bash "$check" "$tree" >/dev/null || { echo "clean tree refused"; exit 1; }
printf 'void g() { SpecialFlags |= SF_ADDRESS_ERROR; }\n' >> "$tree/machine/io_ports.cpp"
if bash "$check" "$tree" >/dev/null; then
  echo "planted setter passed"
  exit 1
fi
echo "raise_check_test: clean tree passes, planted setter fails"
