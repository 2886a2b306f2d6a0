#!/bin/bash
# The check on a tree of its own: passes on a clean one, fails on a planted
# use of the bare pointer.
#   fetch_check_test.sh CHECK
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cpu" "$tree/runner"
printf 'inline uint32_t running_pc() { return base + (fetch_ptr - start); }\n' > "$tree/cpu/state.h"
printf '// fetch_ptr is read through fetch_pointer\nuint32_t pc() { return cpu.fetch_ptr == p ? current_pc() : 0; }\n' > "$tree/runner/gdb_protocol.cpp"
bash "$check" "$tree" >/dev/null || { echo "clean tree refused"; exit 1; }
printf 'const uint8_t* here() { return fetch_ptr; }\n' >> "$tree/runner/gdb_protocol.cpp"
if bash "$check" "$tree" >/dev/null; then
  echo "planted use passed"
  exit 1
fi
echo "fetch_check_test: clean tree passes, planted use fails"
