#!/usr/bin/env bash
# The native toolchain and the test framework; a fresh machine usually has them already.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libgtest-dev pkg-config python3
