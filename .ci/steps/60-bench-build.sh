#!/usr/bin/env bash
# The benchmark must keep building; it is run by scripts/bench, never as a test.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ libbenchmark-dev libxxhash-dev
cmake --preset bench && cmake --build --preset bench -j4
