#!/usr/bin/env bash
# Runs each fuzz target of build-fuzz for a while (FUZZ_SECONDS, 60 by
# default), all at once, and fails on any crash, leak, sanitizer report,
# timeout, out-of-memory or (fuzz_jpeg_differential) a decode that differs
# from libjpeg's own. FUZZ_JOBS fuzzing processes work on each target (1 by
# default; more run libFuzzer's fork mode): FUZZ_JOBS=$(nproc) keeps every
# core busy. The fuzzers work on a scratch copy of the seed
# corpus, so nothing is written into the repository; the shared test
# pictures, when they are there, are read in place as more seeds. A failing
# input is kept in build-fuzz/artifacts.
#
# Every input that ever found a fault goes into fuzz/corpus, so that this run
# tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
targets=(bmp jpeg png jpeg_differential tables)
testdata=$(dirname "$PWD")/shared/testdata
artifacts=$PWD/build-fuzz/artifacts
# A JPEG may rightly take up to libjpeg's 240 MiB cap; with ASan's default
# 256 MiB quarantine of freed blocks on top, the fuzzer would pass its 512 MiB
# limit on a valid decode.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

declare -A shared_seeds=(
  [bmp]="$testdata/bmpsuite/g $testdata/bmpsuite/q $testdata/bmpsuite/b $testdata/bmpsuite/x"
  [jpeg]="$testdata/jpeg"
  [png]="$testdata/bmpsuite/reference $testdata/bmpsuite/html"
  [tables]=""
)

# The corpus a target starts from, and where its faults are kept.
corpus_of() { echo "${1%_differential}"; }

run_target() {
  local target=$1 kind
  kind=$(corpus_of "$1")
  local seeds=()
  for dir in ${shared_seeds[$kind]}; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  local parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  cp -r "fuzz/corpus/$kind" "$scratch/$target"
  mkdir -p "$scratch/$target-artifacts"
  # The first folder is the one libFuzzer adds new inputs to.
  (cd "$scratch" && "$OLDPWD/build-fuzz/fuzz/fuzz_$target" "${parallel[@]}" \
    -rss_limit_mb=512 -timeout=10 -max_total_time="$seconds" -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$scratch/$target-artifacts/" \
    "$scratch/$target" "${seeds[@]}") >"$scratch/$target.log" 2>&1
}

# Inputs run: the final statistics of a single process, or the last count
# that fork mode printed.
executed() {
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$1" | tail -n 1)
  echo "${runs:-?}"
}

declare -A pids
for target in "${targets[@]}"; do
  run_target "$target" &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  runs=$(executed "$scratch/$target.log")
  # libFuzzer stops with a non-zero status on every fault it finds; the
  # sanitizers' own words are checked too, in case one only printed.
  if [ "$status" -ne 0 ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' \
      "$scratch/$target.log"; then
    echo "fuzz_$target FAILED (status $status):"
    tail -n 60 "$scratch/$target.log"
    mkdir -p "$artifacts"
    cp -v "$scratch/$target-artifacts/"* "$artifacts/" 2>/dev/null || true
    failed=1
  else
    echo "fuzz_$target: $runs inputs in ${seconds}s ($jobs job(s)), no fault"
  fi
done
exit "$failed"
