#!/usr/bin/env bash
# Builds the programs of the default preset (build) and makes the Debian package
# dist/curvequant_<version>-<revision>_<arch>.deb from it with CPack.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
# The default build is optimised (-O2, as Debian builds its own packages)
# and hardened; CPack strips its debugging information. Its tests are left
# unbuilt here.
build_preset default curvequant curvequant-cli packaging_files

rm -rf dist
mkdir dist
(cd build && rm -f ./*.deb && cpack -G DEB >/dev/null)
mv build/curvequant_*.deb dist/
echo "Made $(ls dist/*.deb)"
