#!/usr/bin/env bash
# The guide's option reference is the manual pages' text: made from them by
# scripts/man2md, never edited apart.
#   check_options.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! diff -u docs/guide/options.md \
    <("${PYTHON:-python3}" scripts/man2md docs/memscale-report.1.in docs/memscale.1.in); then
  echo "docs/guide/options.md is not the manual pages': run" \
       "scripts/man2md docs/memscale-report.1.in docs/memscale.1.in > docs/guide/options.md"
  exit 1
fi
