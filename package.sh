#!/usr/bin/env bash
# Builds the release preset (build-release) and makes the Debian package
# dist/curvequant_<version>-<revision>_<arch>.deb from it with CPack.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
# Compiled and linked with the hardening flags of Debian's own packages,
# given on every configure so that a changed dpkg-buildflags is followed.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset release

rm -rf dist
mkdir dist
(cd build-release && rm -f ./*.deb && cpack -G DEB >/dev/null)
mv build-release/curvequant_*.deb dist/
echo "Made $(ls dist/*.deb)"
