#!/usr/bin/env bash
# Holds every source file of memscale and memscale-report to its folder's
# line in CONTRIBUTING.md's layout: which folders it may include. A header of a
# folder its line does not allow is named with the file that includes it.
#   check_layout.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# What each folder may include, besides itself.
declare -A allowed=(
  [src/platform]=""
  [src/core]="platform"
  [src/memscale]="core platform"
  [report/text]=""
  [report/process]=""
  [report/runs]="core platform"
  [report/machine]=""
  [report/measure]="core platform machine"
  [report/judge]="runs machine measure text core platform"
  [report/saved]="runs machine measure judge text core platform"
  [report/output]="runs machine measure judge text core platform"
  [report/input]="runs machine measure saved page output judge text core platform"
  [report/page]="runs machine measure judge output text core platform"
  [report/compare]="runs machine measure judge saved output text core platform"
  [report/exports]="runs machine measure judge text core platform"
  [report/fleet]="runs machine measure judge saved output text core platform"
  [report/app]="*"
)

# Folders that read judge/'s analyses and never judge: of judge/ they may
# include only the findings, the types.
findings_only=" report/output report/saved report/exports report/page report/input "

# Headers internal to their folder: the folder's own rules, parsers and
# helpers, which no other folder includes (its tests may).
internal=" saved/types.h judge/rules.h machine/read.h measure/system.h measure/release.h measure/pool.h "

bad=0
checked=0
while IFS= read -r file; do
  folder=$(dirname "$file")
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "$file: its folder $folder has no line in the layout"
    bad=1
    continue
  fi
  own=$(basename "$folder")
  while IFS= read -r target; do
    [ "$target" = "$own" ] && continue
    [ "${allowed[$folder]}" = "*" ] && continue
    case " ${allowed[$folder]} " in
      *" $target "*) ;;
      *) echo "$file includes $target/, which $folder/ may not"; bad=1 ;;
    esac
  done < <(sed -n 's/^#include "\([a-z_]*\)\/.*"$/\1/p' "$file")
  while IFS= read -r header; do
    case "$findings_only" in
      *" $folder "*)
        case "$header" in
          judge/findings.h) ;;
          judge/*) echo "$file includes $header: $folder/ reads the findings, never the rules"; bad=1 ;;
        esac ;;
    esac
    case "$internal" in
      *" $header "*)
        [ "${header%%/*}" = "$own" ] || { echo "$file includes $header, internal to its folder"; bad=1; } ;;
    esac
  done < <(sed -n 's/^#include "\([a-z_]*\/[a-z_]*\.h\)"$/\1/p' "$file")
  # Every include of ours names its folder, so that this check sees it.
  if grep -n '^#include "[^/]*"$' "$file"; then
    echo "$file: an include of ours without its folder"
    bad=1
  fi
  checked=$((checked + 1))
done < <(find src report -name '*.cpp' -o -name '*.h' | sort)

# Every verdict is made in judge/, or in compare/ and fleet/ in their own
# judge step (judge*.cpp): elsewhere below the program nothing calls the
# analyses that judge, and the renderers render what they decided.
judging='\b(Judge[A-Z][A-Za-z]*|Find[A-Z][A-Za-z]*|AllLevels|BestByThreads|CountedPoints)\('
while IFS= read -r file; do
  case "$file" in report/compare/judge*.cpp | report/fleet/judge*.cpp) continue ;; esac
  if grep -nE "$judging" "$file"; then
    echo "$file: judges outside judge/ and its folder's judge step"
    bad=1
  fi
done < <(find report/output report/saved report/exports report/page report/compare report/fleet \
           -name '*.cpp' | sort)
# Below judge/, measure/ returns figures and reasons, and saved/ stores
# them: neither includes the words.
for folder in report/measure report/saved; do
  if grep -rn '^#include "output/' "$folder"; then
    echo "$folder/ includes output/: it words nothing"
    bad=1
  fi
done

if [ "$checked" -eq 0 ]; then
  echo "no source files found under $PWD"
  exit 1
fi
[ $bad -eq 0 ] && echo "$checked files keep to the layout"
exit $bad
