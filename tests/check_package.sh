#!/usr/bin/env bash
# Checks what an install or a package gives a user.
#   check_package.sh install BUILD_DIR VERSION  cmake --install into a new prefix
#   check_package.sh deb BUILD_DIR VERSION      the Debian package: lintian, and
#                                               the programs run from its tree
#   check_package.sh tgz BUILD_DIR VERSION      the .tar.gz's list of files
#   check_package.sh zip BUILD_DIR VERSION      the Windows .zip's list of files
# Every file it makes lives in a new temporary folder of its own.
set -euo pipefail
mode=$1 build=$2 version=$3
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The manual pages read without a warning from man.
check_man_pages() {
  local dir=$1 page warnings
  for page in memscale memscale-report; do
    [ -f "$dir/$page.1.gz" ] || fail "no manual page $dir/$page.1.gz"
    warnings=$(MANWIDTH=80 man --warnings -l "$dir/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
  done
}

# bin/memscale-report from the tree under $1 runs the memscale beside it.
check_runs_from() {
  local bin=$1/bin out err
  out=$("$bin/memscale-report" --version) || fail "--version failed"
  [ "$out" = "memscale-report $version" ] || fail "--version says '$out'"
  err=$("$bin/memscale-report" --repeat 1 2>&1 >"$scratch/report.txt") ||
    fail "memscale-report --repeat 1 failed: $err"
  [[ $err == *"($bin/memscale)"* ]] || fail "did not run $bin/memscale: $err"
  grep -q '^memscale-report: 1 run, 1 complete$' "$scratch/report.txt" ||
    fail "no report: $(cat "$scratch/report.txt")"
}

# The sorted list of files in an archive is exactly the one expected.
check_list() {
  local what=$1 expected=$2 actual=$3
  [ "$actual" = "$expected" ] || fail "$what holds
$actual
instead of
$expected"
}

# The pages a user reads, as the source tree holds them: what an install
# puts in share/doc/memscale beside the copyright and the Debian changelog.
user_docs() {
  (cd "$source" && printf '%s\n' README.md CHANGELOG.md docs/method.md docs/guide/*.md \
    docs/guide/*.png docs/formats/*.md docs/formats/*.json)
}

# Every link of the pages installed in $1 to another page or picture finds
# it there, but the two pages that stay with the sources; an example's
# output, in a fenced block, links nothing.
check_links() {
  local dir=$1 page target
  while IFS= read -r page; do
    while IFS= read -r target; do
      case $target in
        http*://* | \#*) continue ;;
      esac
      target=${target%%#*}
      case $target in
        *measurements.md | *CONTRIBUTING.md) continue ;;
      esac
      [ -e "$(dirname "$dir/$page")/$target" ] || fail "$page links to $target, which is not installed"
    done < <(awk '/^```/ { code = !code; next } !code' "$dir/$page" |
             grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//')
  done < <(cd "$dir" && find . -name '*.md' | sed 's|^\./||')
}

# Runs cpack for one generator into the scratch folder; prints the package.
make_package() {
  cpack --config "$build/CPackConfig.cmake" -G "$1" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack -G $1: $(cat "$scratch/cpack.log")"
  ls "$scratch/cpack/"*."$2"
}

case $mode in
  install)
    cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
    check_man_pages "$scratch/prefix/share/man/man1"
    while IFS= read -r doc; do
      [ -f "$scratch/prefix/share/doc/memscale/$doc" ] || fail "no $doc in share/doc/memscale"
    done < <(user_docs)
    check_links "$scratch/prefix/share/doc/memscale"
    check_runs_from "$scratch/prefix"
    ;;
  deb)
    deb=$(make_package DEB deb)
    lintian --fail-on error "$deb" || fail "lintian finds errors in $deb"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no Depends on libc6 from shlibdeps"
    [ "$(dpkg-deb -f "$deb" Suggests)" = "gnuplot-nox | gnuplot" ] || fail "Suggests is off"
    dpkg-deb -x "$deb" "$scratch/root"
    check_man_pages "$scratch/root/usr/share/man/man1"
    while IFS= read -r doc; do
      [ -f "$scratch/root/usr/share/doc/memscale/$doc" ] || fail "no $doc in the package"
    done < <(user_docs; printf '%s\n' copyright changelog.gz)
    check_runs_from "$scratch/root/usr"
    ;;
  tgz)
    tgz=$(make_package TGZ tar.gz)
    top=memscale-$version-Linux
    check_list "$tgz" "$( (printf '%s\n' "$top/bin/memscale" "$top/bin/memscale-report" \
      "$top/share/man/man1/memscale-report.1.gz" "$top/share/man/man1/memscale.1.gz"
      (user_docs; printf '%s\n' copyright changelog.gz) | sed "s|^|$top/share/doc/memscale/|") |
      LC_ALL=C sort)" "$(tar tzf "$tgz" | grep -v '/$' | LC_ALL=C sort)"
    ;;
  zip)
    zip=$(make_package ZIP zip)
    top=$(basename "$zip" .zip)
    # Each page as a .txt, its links to the others named so.
    check_list "$zip" "$( (printf '%s\n' "$top/memscale-report.exe" "$top/memscale.exe" \
      "$top/copyright.txt"
      user_docs | sed "s|[.]md\$|.txt|; s|^|$top/|") | LC_ALL=C sort)" \
      "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)"
    unzip -p "$zip" "$top/README.txt" >"$scratch/README.txt"
    # Every line ends in CR LF.
    [ "$(grep -c $'\r$' "$scratch/README.txt")" = "$(wc -l <"$scratch/README.txt")" ] ||
      fail "README.txt has lines that do not end in CR LF"
    grep -q '(docs/guide/runs[.]txt)' "$scratch/README.txt" ||
      fail "README.txt does not link the guide's pages as the .zip names them"
    ! grep -q '(docs/guide/[a-z_]*[.]md)' "$scratch/README.txt" ||
      fail "README.txt links a guide page by its .md name"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "$mode: ok"
