#!/usr/bin/env bash
# bmpreport on a report it cannot write and on bitmaps that come through a pipe.
# Usage: BmpreportCommandTest.sh BMPREPORT SEEDS-WRITER SAMPLE-BITMAP
set -uo pipefail
bmpreport=$1
seeds=$2
sample=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ -e /dev/full ]; then
  console=$("$bmpreport" "$sample" /dev/full)
  status=$?
  [ "$status" -eq 1 ] || fail "/dev/full as the report: exit status $status, not 1"
  grep -qxF "Error: Cannot write report file '/dev/full'" <<<"$console" ||
    fail "/dev/full as the report: no write error line in: $console"
else
  echo "skipped: /dev/full is absent"
fi

# A pipe cannot seek; its reads go on from byte 54, where these bitmaps keep their palette or
# pixels, so the report is the file's own but for the File line.
"$seeds" "$dir" || fail "cannot write the seed bitmaps"
for bitmap in "$sample" "$dir/depth8.bmp" "$dir/depth24.bmp"; do
  "$bmpreport" "$bitmap" "$dir/file.txt" >/dev/null || fail "$bitmap: exit status $?"
  "$bmpreport" <(cat "$bitmap") "$dir/pipe.txt" >/dev/null || fail "$bitmap via a pipe: exit status $?"
  grep -q '^File: /dev/fd/' "$dir/pipe.txt" || fail "$bitmap via a pipe: File line"
  if ! diff <(grep -v '^File: ' "$dir/file.txt") <(grep -v '^File: ' "$dir/pipe.txt"); then
    fail "$bitmap via a pipe: report differs from the file's"
  fi
done

[ "$failures" -eq 0 ] && echo "all bmpreport checks passed"
exit $((failures > 0))
