#!/usr/bin/env bash
# Builds the benchmarks (the bench preset, in build-bench) and runs them.
# Each figure is set against a reference measured in the same run; the last
# lines give every goal of the design's performance targets as "target NAME:
# ratio R (goal <= G) met|missed", after the model figures that explain
# them ("figure NAME: ratio R"), which have no goal.
# Arguments go to every benchmark program, e.g. --benchmark_repetitions=9.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_preset bench

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in bench_pictures bench_live bench_quality bench_jpeg bench_views bench_cli bench_dithering bench_start; do
  echo "== $program"
  build-bench/bench/$program "$@" | tee -a "$log"
  echo
done
echo "== figures"
grep '^figure ' "$log" || true
echo
echo "== targets"
grep '^target ' "$log"
