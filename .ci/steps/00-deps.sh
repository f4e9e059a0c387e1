#!/usr/bin/env bash
# The native toolchain and the test framework; a fresh machine usually has them already. The
# formats test validates bmpreport's JSON with python3-jsonschema and shards it with GNU parallel
# (Debian's package 'parallel'; moreutils' program of that name is another one).
# The picture hash comes from libxxhash-dev's header; the decoder's corpus test compares its
# pictures with python3-pil's.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libgtest-dev libxxhash-dev pkg-config python3 python3-jsonschema parallel python3-pil
