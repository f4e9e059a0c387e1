#!/usr/bin/env bash
# The native toolchain and the test framework; a fresh machine usually has them already. The
# formats test validates bmpreport's JSON with python3-jsonschema and shards it with GNU parallel
# (Debian's package 'parallel'; moreutils' program of that name is another one).
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libgtest-dev pkg-config python3 python3-jsonschema parallel
