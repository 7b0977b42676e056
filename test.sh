#!/usr/bin/env bash
# Builds curvequant and runs the whole test suite headless: once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the picture decoders'
# fuzzers for a minute, and last the plain build, whose summary ends the run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_preset default
build_preset sanitize
ctest --preset sanitize
build_preset fuzz
scripts/fuzz-smoke.sh
ctest --preset default
