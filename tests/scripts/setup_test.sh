#!/usr/bin/env bash
# The first command a new user runs: scripts/setup installs only what is
# missing, as root or through sudo without a password, and where it may
# not, prints the line to run and fails; and a configure that cannot find
# nlohmann-json ends by naming the package. The system's dpkg-query, id,
# sudo and apt-get are doubles on PATH that log what they were asked.
#   setup_test.sh SOURCE_DIR CMAKE
set -uo pipefail
src=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# double NAME BODY: a command on the doubles' PATH.
mkdir "$work/bin"
double() { printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
double dpkg-query 'for p in $MISSING; do [ "${!#}" = "$p" ] && exit 1; done; echo "install ok installed"'
double id 'echo "$UID_SEEN"'
double apt-get 'echo "apt-get $*" >>"$LOG"'
double sudo '[ "$SUDO" = yes ] || exit 1; [ "$1" = -n ] && shift; "$@"'
double dpkg 'echo i386'
double compgen 'exit 0'

# case NAME UID SUDO MISSING WANT_STATUS WANT_LOG WANT_ERR [ARGS]
case_of() {
  local name=$1 uid=$2 sudo=$3 missing=$4 want_status=$5 want_log=$6 want_err=$7
  shift 7
  local log="$work/$name.log" err="$work/$name.err" status
  : >"$log"
  PATH="$work/bin:$PATH" UID_SEEN=$uid SUDO=$sudo MISSING=$missing LOG=$log \
    bash "$src/scripts/setup" "$@" 2>"$err" >/dev/null
  status=$?
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, want $want_status"
  if [ -n "$want_log" ]; then
    grep -qxF -- "$want_log" "$log" || fail "$name: apt-get not asked '$want_log': $(cat "$log")"
  else
    [ ! -s "$log" ] || fail "$name: apt-get asked though it should not be: $(cat "$log")"
  fi
  [ -z "$want_err" ] || grep -qF -- "$want_err" "$err" ||
    fail "$name: standard error lacks '$want_err': $(cat "$err")"
}

case_of all_there 0 no "" 0 "" ""
case_of root_installs_missing 0 no "libnuma-dev" 0 "apt-get install -y libnuma-dev" ""
case_of sudo_installs 1000 yes "gnuplot-nox nlohmann-json3-dev" 0 \
  "apt-get install -y nlohmann-json3-dev gnuplot-nox" ""
case_of no_root_no_sudo 1000 no "nlohmann-json3-dev" 1 "" \
  "apt-get update && apt-get install -y nlohmann-json3-dev"
case_of tests_add_their_own 0 no "lintian" 0 "apt-get install -y lintian" "" --tests
case_of tests_not_asked 0 no "lintian" 0 "" ""
case_of unknown_option 0 no "" 2 "" "usage:" --everything

# A configure that cannot find nlohmann-json says so on its last line of
# its own, before CMake's closing lines.
mkdir "$work/empty"
"$cmake" -S "$src" -B "$work/build" -DMEMSCALE_JSON_INCLUDE="$work/empty" >"$work/configure" 2>&1 ||
  fail "configure failed: $(tail -5 "$work/configure")"
last=$(grep -v '^-- \(Configuring done\|Generating done\|Build files have been written\)' \
  "$work/configure" | tail -n 1)
case "$last" in
  *"memscale-report is not built"*nlohmann-json3-dev*) ;;
  *) fail "configure's last line names no package: '$last'" ;;
esac

[ $failures = 0 ] && echo "setup: all cases passed"
exit $((failures > 0))
