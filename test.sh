#!/usr/bin/env bash
# Builds curvequant and runs the whole test suite headless: first the plain
# build's suite, the most likely to fail; then the Debian package is made
# and checked, the picture decoders' fuzzers run for a minute, and last the
# suite runs once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# whose summary ends the run. Each suite runs its tests on every core.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

# Everything at once: one transaction installs them in less time than one
# for each step.
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
jobs=$(nproc)
# step NAME COMMAND...: runs one step and says how long it took.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}
step "default build" build_preset default
step "plain suite" ctest --preset default --parallel "$jobs" --no-label-summary
step "package" scripts/package-test.sh
step "fuzz build" build_preset fuzz
step "fuzzers" scripts/fuzz-smoke.sh
step "sanitize build" build_preset sanitize
ctest --preset sanitize --parallel "$jobs" --no-label-summary
