#!/usr/bin/env bash
# The npm package as a user gets it: TARBALL installed into an empty folder with no network (npm
# offline, with an empty cache of its own and a registry that answers nothing), then node's test
# runner over tests/web/npm/, which holds what the installed package gives to the bytes NATIVE
# (the native bmpreport) writes for every file of CORPUS, and runs the example of docs/api.md.
#
# Usage: npm_package_test.sh TARBALL WORK NODE NPM NATIVE CORPUS PYTHON
# Exits 77 (skipped) with a message where the native bmpreport or the corpus is missing.
set -euo pipefail
tarball=$1 work=$2 node=$3 npm=$4 native=$5 corpus=$6 python=$7
here=$(cd "$(dirname "$0")" && pwd)

[ -x "$native" ] || { echo "skipped: no native bmpreport at $native (scripts/test-targets builds it)"; exit 77; }
[ -d "$corpus" ] || { echo "skipped: no bitmap corpus at $corpus"; exit 77; }

rm -rf "$work"
mkdir -p "$work/project" "$work/cache"
cd "$work/project"
# The port is one nothing listens on: a fetch fails at once instead of reaching anything.
"$npm" install --offline --no-audit --no-fund --ignore-scripts --loglevel=error \
  --cache "$work/cache" --registry http://127.0.0.1:9/ "$tarball"
# Only the package itself is installed: it has no dependencies.
installed=$(ls node_modules)
[ "$installed" = quorlinbmpstats ] || { echo "FAIL: installed more than the package: $installed"; exit 1; }

cp "$here"/npm/*.test.* "$here"/npm/native.cjs "$here"/corpus.cjs .
QBS_NATIVE_BMPREPORT=$native QBS_CORPUS_DIR=$corpus QBS_PYTHON=$python \
  QBS_API_DOC=$here/../../docs/api.md \
  exec "$node" --test ./*.test.*
