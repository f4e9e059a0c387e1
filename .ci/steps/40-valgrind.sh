#!/usr/bin/env bash
# The release bmpreport under valgrind over every bitmap of the shared corpus.
set -euo pipefail
source scripts/lib/corpus.sh
corpus_present "skipped" || exit 0
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libxxhash-dev valgrind
cmake -S . -B build >/dev/null
cmake --build build -j4 --target bmpreport
# Exit status 1 of bmpreport means an error line in the report, which some corpus files get;
# valgrind's own verdict therefore gets a status of its own.
check='report=$(mktemp); status=0
valgrind -q --error-exitcode=125 --leak-check=full --errors-for-leak-kinds=definite \
  build/tools/bmpreport/bmpreport "$0" "$report" >/dev/null || status=$?
rm -f "$report"
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "valgrind: failure (status $status) on $0" >&2
  exit 1
fi'
find "$QBS_CORPUS_DIR" -type f -print0 | sort -z | xargs -0 -n1 -P4 sh -c "$check"
echo "valgrind: $(find "$QBS_CORPUS_DIR" -type f | wc -l) files, no error"
