#!/usr/bin/env bash
# check.sh SOURCE_DIR: lists every #include line of the source rooms that
# points up or sideways in the stack
#   cpu < files < machine | platform < runner < input < menus < app
# (machine and platform on one level, neither including the other), and
# every SDL include outside platform/; exits 1 when there is any. tests/ and
# tools/ are aside.
set -uo pipefail
root=${1:?usage: check.sh SOURCE_DIR}
declare -A level=([cpu]=0 [files]=1 [machine]=2 [platform]=2 [runner]=3 [input]=4 [menus]=5 [app]=6)
bad=0
for room in "${!level[@]}"; do
  [ -d "$root/$room" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"$text")
    why=
    if [[ $text =~ \<SDL|\"SDL ]]; then
      [ "$room" = platform ] || why="SDL outside platform/"
    elif [ -z "$target" ]; then
      continue  # a system header or one beside the file
    elif [ -z "${level[$target]+set}" ]; then
      why="not a room below"
    elif [ "$target" != "$room" ] && [ "${level[$target]}" -ge "${level[$room]}" ]; then
      if [ "${level[$target]}" -eq "${level[$room]}" ]; then why="sideways"; else why="up"; fi
    fi
    if [ -n "$why" ]; then
      echo "${file#$root/}:$line: $text  ($why: $room -> ${target:-SDL})"
      bad=1
    fi
  done < <(grep -rnH --include='*.cpp' --include='*.h' --include='*.inc' -E '^[[:space:]]*#[[:space:]]*include' "$root/$room")
done
if [ $bad -ne 0 ]; then
  echo "FAIL: includes against the order of the rooms (listed above)"
  exit 1
fi
echo "every include between the rooms points down"
