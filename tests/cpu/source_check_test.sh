#!/bin/bash
# A source check on a tree of its own: passes on a clean one, fails once a
# fault is planted.
#   source_check_test.sh CHECK_DIR raise|fetch|loop
dir=$1
case $2 in
  raise)
    check=$dir/raise_check.sh
    clean_cpu='inline void raise_special(uint32_t f) { SpecialFlags |= f; }\n'
    file=machine/io_ports.cpp
    clean='void f() { raise_special(SF_IRQ_CHECK); }\n'
    planted='void g() { SpecialFlags |= SF_ADDRESS_ERROR; }\n' ;;
  fetch)
    check=$dir/fetch_check.sh
    clean_cpu='inline uint32_t running_pc() { return base + (fetch_ptr - start); }\n'
    file=runner/gdb_protocol.cpp
    clean='// fetch_ptr is read through fetch_pointer\nuint32_t pc() { return cpu.fetch_ptr == p ? current_pc() : 0; }\n'
    planted='const uint8_t* here() { return fetch_ptr; }\n' ;;
  loop)
    check=$dir/fetch_check.sh
    clean_cpu='inline ProcessorRecords& loop_records() { return *running_records; }\n'
    file=machine/startup.cpp
    clean='void restart(uint32_t a) { jump_to(a); }\n'
    planted='void restart_fast(uint32_t a) { loop_jump_to(a); }\n' ;;
  *) echo "usage: source_check_test.sh CHECK_DIR raise|fetch|loop"; exit 2 ;;
esac
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cpu" "$tree/$(dirname "$file")"
printf "$clean_cpu" > "$tree/cpu/state.h"
printf "$clean" > "$tree/$file"
bash "$check" "$tree" >/dev/null || { echo "$2: clean tree refused"; exit 1; }
printf "$planted" >> "$tree/$file"
if bash "$check" "$tree" >/dev/null; then
  echo "$2: planted fault passed"
  exit 1
fi
echo "$2: clean tree passes, planted fault fails"
