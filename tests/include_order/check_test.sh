#!/usr/bin/env bash
# check_test.sh CHECK: the check fails on a planted include of each kind
# and passes a tree without one.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{cpu,files,machine,platform,runner,input,menus,app}
fail=0
plant() {  # room/file, line, expectation (pass or fail)
  rm -rf "$tree"/*/*
  printf '#include "cpu/state.h"\n#include <cstdio>\n#include "beside.h"\n' > "$tree/app/fine.cpp"
  printf '#include "files/data_file.h"\n' > "$tree/machine/fine.cpp"
  printf '#include "machine/lcd.h"\n#include "platform/screen.h"\n' > "$tree/runner/fine.cpp"
  [ -n "$1" ] && printf '%s\n' "$2" > "$tree/$1"
  out=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [ "$3" = pass ] && [ $status -ne 0 ]; then echo "FAIL: a clean tree was refused: $out"; fail=1; fi
  if [ "$3" = fail ] && { [ $status -eq 0 ] || ! grep -q "$1" <<<"$out"; }; then
    echo "FAIL: '$2' in $1 was not listed: $out"; fail=1
  fi
}
plant "" "" pass
plant cpu/up.h '#include "machine/memory.h"' fail
plant machine/sideways.cpp '#include "platform/screen.h"' fail
plant platform/sideways.cpp '  #  include "machine/lcd.h"' fail
plant input/up.cpp '#include "menus/main_menu.h"' fail
plant menus/up.cpp '#include "app/version.h"' fail
plant machine/sdl.cpp '#include <SDL/SDL.h>' fail
plant files/elsewhere.cpp '#include "tests/support/temp_dir.h"' fail
plant platform/sdl.cpp '#include <SDL.h>' pass
exit $fail
