#!/usr/bin/env bash
# Builds curvequant and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_preset default
ctest --preset default
