#!/usr/bin/env bash
# The Debian package: built with cpack from the build folder, checked for its files, and run from
# an unpacked copy (bmpreport finds its library relative to itself), leaving the machine as it was.
set -euo pipefail
source scripts/lib/apt.sh
# dpkg-shlibdeps (dpkg-dev) and file work out the package's dependencies.
ensure_packages dpkg-dev file

cmake -S . -B build && cmake --build build -j4
(cd build && rm -f quorlinbmpstats_*.deb && cpack -G DEB)
deb=$(ls build/quorlinbmpstats_1.0.0.1_*.deb)
dpkg-deb -I "$deb"
listing=$(dpkg-deb -c "$deb")
echo "$listing"
for file in usr/bin/bmpreport usr/include/QuorlinBMPStats.h \
            usr/lib/libQuorlinBMPStats.so.1.0.0.1 \
            'usr/lib/libQuorlinBMPStats.so.1 -> libQuorlinBMPStats.so.1.0.0.1' \
            'usr/lib/libQuorlinBMPStats.so -> libQuorlinBMPStats.so.1' \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsConfig.cmake \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsConfigVersion.cmake \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsTargets.cmake \
            usr/lib/pkgconfig/quorlinbmpstats.pc usr/share/man/man1/bmpreport.1.gz; do
  grep -qF "./$file" <<<"$listing" || { echo "missing from $deb: $file" >&2; exit 1; }
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
grep -qx 'prefix=/usr' "$unpacked/usr/lib/pkgconfig/quorlinbmpstats.pc"
test "$("$unpacked/usr/bin/bmpreport" --version)" = "bmpreport (QuorlinBMPStats) 1.0.0.1"
echo "package $deb is complete"
