#!/usr/bin/env bash
# Builds curvequant and runs the whole test suite headless: once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the picture decoders'
# fuzzers for a minute, then the Debian package is made and checked, and last
# the plain build's suite, whose summary ends the run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_preset default
build_preset sanitize
ctest --preset sanitize
build_preset fuzz
scripts/fuzz-smoke.sh
scripts/package-test.sh
ctest --preset default
