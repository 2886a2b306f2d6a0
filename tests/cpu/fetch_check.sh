#!/bin/bash
# On x86-64 with GCC the fetch pointer is in r15, and the records' address
# in r14, only while the processor's loop runs (cpu/state.h); beside the
# loop the registers hold whatever the caller left there. Code outside the
# processor reads and sets the program counter through current_pc, jump_to,
# fetch_pointer and set_fetch_pointer, which know on which side of the loop
# they are, and reaches the records by their names. Lists every use of the
# bare fetch_ptr and of the loop's own forms (running_records, loop_records,
# loop_cpu, loop_jump_to) outside cpu/ (comments aside) and fails on any.
#   fetch_check.sh SOURCE_ROOT
root=$1
found=$(cd "$root" && grep -rnE '(^|[^.>_[:alnum:]])(fetch_ptr|running_records|loop_records|loop_cpu|loop_jump_to)([^_[:alnum:]]|$)' --include='*.cpp' --include='*.h' \
  machine platform runner input menus files app tools main.cpp 2>/dev/null |
  grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
if [ -n "$found" ]; then
  echo "fetch_check: the loop's registers used beside the loop:"
  echo "$found"
  exit 1
fi
echo "fetch_check: code beside the loop reaches the fetch pointer and the records through their accessors"
