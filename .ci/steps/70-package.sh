#!/usr/bin/env bash
# The Debian package: built with cpack from the build folder, checked for its files and its
# version, and run from an unpacked copy (bmpreport finds its library relative to itself), leaving
# the machine as it was.
set -euo pipefail
source scripts/lib/apt.sh
# dpkg-shlibdeps (dpkg-dev) and file work out the package's dependencies. The build needs xxhash.h.
ensure_packages dpkg-dev file libxxhash-dev

cmake -S . -B build && cmake --build build -j4
(cd build && rm -f quorlinbmpstats_*.deb && cpack -G DEB)
# The version project() in CMakeLists.txt gives; everything below must carry it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
[ -n "$version" ] || { echo "no CMAKE_PROJECT_VERSION in build/CMakeCache.txt" >&2; exit 1; }
debs=(build/quorlinbmpstats_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
[[ $deb == "build/quorlinbmpstats_${version}_"*.deb ]] || { echo "$deb is not named for $version" >&2; exit 1; }
test "$(dpkg-deb -f "$deb" Version)" = "$version"
dpkg-deb -I "$deb"
listing=$(dpkg-deb -c "$deb")
echo "$listing"
for file in usr/bin/bmpreport usr/include/QuorlinBMPStats.h \
            "usr/lib/libQuorlinBMPStats.so.$version" \
            "usr/lib/libQuorlinBMPStats.so.${version%%.*} -> libQuorlinBMPStats.so.$version" \
            "usr/lib/libQuorlinBMPStats.so -> libQuorlinBMPStats.so.${version%%.*}" \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsConfig.cmake \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsConfigVersion.cmake \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsTargets.cmake \
            usr/lib/pkgconfig/quorlinbmpstats.pc usr/share/man/man1/bmpreport.1.gz \
            usr/include/QuorlinBMPStatsAnalysis.h usr/include/QuorlinBMPStatsAnalysis.hpp \
            "usr/lib/libQuorlinBMPStatsAnalysis.so.$version" usr/lib/libQuorlinBMPStatsAnalysis.a \
            "usr/lib/libQuorlinBMPStatsAnalysis.so.${version%%.*} -> libQuorlinBMPStatsAnalysis.so.$version" \
            "usr/lib/libQuorlinBMPStatsAnalysis.so -> libQuorlinBMPStatsAnalysis.so.${version%%.*}" \
            usr/lib/cmake/QuorlinBMPStats/QuorlinBMPStatsAnalysisTargets.cmake \
            usr/lib/pkgconfig/quorlinbmpstats-analysis.pc \
            usr/lib/python3/dist-packages/quorlinbmpstats/__init__.py \
            usr/lib/python3/dist-packages/quorlinbmpstats/dask.py \
            usr/lib/python3/dist-packages/quorlinbmpstats/py.typed; do
  grep -qF "./$file" <<<"$listing" || { echo "missing from $deb: $file" >&2; exit 1; }
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
grep -qx 'prefix=/usr' "$unpacked/usr/lib/pkgconfig/quorlinbmpstats.pc"
grep -qx "Version: $version" "$unpacked/usr/lib/pkgconfig/quorlinbmpstats.pc"
grep -qx 'prefix=/usr' "$unpacked/usr/lib/pkgconfig/quorlinbmpstats-analysis.pc"
grep -qx "Version: $version" "$unpacked/usr/lib/pkgconfig/quorlinbmpstats-analysis.pc"
test "$("$unpacked/usr/bin/bmpreport" --version)" = "bmpreport (QuorlinBMPStats) $version"
gzip -dc "$unpacked/usr/share/man/man1/bmpreport.1.gz" | head -1 | grep -qF "\"QuorlinBMPStats $version\""
# The Python package, as Debian's python3 finds it in the package's own folder, gives the record
# the package's bmpreport gives.
grep -qE "\./usr/lib/python3/dist-packages/quorlinbmpstats/_native\.cpython-[0-9]+-.*\.so" <<<"$listing" ||
  { echo "missing from $deb: the Python package's native module" >&2; exit 1; }
"$unpacked/usr/bin/bmpreport" --format json samples/gradient.bmp |
  PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import json, sys
import quorlinbmpstats
assert quorlinbmpstats.analyze("samples/gradient.bmp") == json.loads(sys.stdin.read()), "records differ"
'
echo "package $deb is complete, version $version"
