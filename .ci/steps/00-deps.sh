#!/usr/bin/env bash
# The native toolchain and the test framework; a fresh machine usually has them already. The
# formats test validates bmpreport's JSON with python3-jsonschema and shards it with GNU parallel
# (Debian's package 'parallel'; moreutils' program of that name is another one).
# The picture hash comes from libxxhash-dev's header; the decoder's corpus test compares its
# pictures with python3-pil's. The Python package is built against python3-dev, tested with
# python3-pytest, python3-numpy and python3-distributed (Dask), and installed into virtual
# environments by python3-venv and python3-pip.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libgtest-dev libxxhash-dev pkg-config python3 python3-jsonschema parallel python3-pil \
  python3-dev python3-pytest python3-numpy python3-distributed python3-venv python3-pip
