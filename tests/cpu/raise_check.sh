#!/bin/bash
# The loop looks at SpecialFlags only when its budget runs out: a flag set
# without raise_special would wait for the next tick, which only the tests
# of that very setter would see. Lists every `SpecialFlags |=` outside the
# two places that may write it so (raise_special itself, and the loop's own
# pass) and fails on any.
#   raise_check.sh SOURCE_ROOT
root=$1
found=$(cd "$root" && grep -rnE 'SpecialFlags[[:space:]]*\|=' --include='*.cpp' --include='*.h' \
  cpu machine platform runner input menus files app tools main.cpp 2>/dev/null |
  grep -vE '^cpu/state\.h:|^cpu/execution\.h:')
if [ -n "$found" ]; then
  echo "raise_check: flags set without raise_special:"
  echo "$found"
  exit 1
fi
echo "raise_check: every flag is raised through raise_special"
