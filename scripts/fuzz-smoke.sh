#!/usr/bin/env bash
# Runs each fuzz target of build-fuzz for a while (FUZZ_SECONDS, 60 by
# default), two at a time (the machine has two cores), and fails on any crash, leak, sanitizer report,
# timeout or out-of-memory. The fuzzers work on a scratch copy of the seed
# corpus, so nothing is written into the repository; the shared test
# pictures, when they are there, are read in place as more seeds. A failing
# input is kept in build-fuzz/artifacts.
#
# Every input that ever found a fault goes into fuzz/corpus, so that this run
# tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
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
  [png]=""
)

run_target() {
  local kind=$1 time=$2
  local seeds=()
  for dir in ${shared_seeds[$kind]}; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  cp -r "fuzz/corpus/$kind" "$scratch/$kind"
  mkdir -p "$scratch/$kind-artifacts"
  # The first folder is the one libFuzzer adds new inputs to.
  local status=0
  (cd "$scratch" && "$OLDPWD/build-fuzz/fuzz/fuzz_$kind" \
    -rss_limit_mb=512 -timeout=10 -max_total_time="$time" -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$scratch/$kind-artifacts/" \
    "$scratch/$kind" "${seeds[@]}") >"$scratch/$kind.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$kind.status"
}

# The two smaller targets share a core, each for half the time; JPEG, the
# slowest per input, has the other core for the whole time.
seconds_of() { [ "$1" = jpeg ] && echo "$seconds" || echo $(((seconds + 1) / 2)); }
run_target jpeg "$(seconds_of jpeg)" &
(run_target bmp "$(seconds_of bmp)"; run_target png "$(seconds_of png)") &
wait

failed=0
for kind in bmp jpeg png; do
  status=$(cat "$scratch/$kind.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$kind.log")
  # libFuzzer stops with a non-zero status on every fault it finds; the
  # sanitizers' own words are checked too, in case one only printed.
  if [ "$status" -ne 0 ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' \
      "$scratch/$kind.log"; then
    echo "fuzz_$kind FAILED (status $status):"
    tail -n 60 "$scratch/$kind.log"
    mkdir -p "$artifacts"
    cp -v "$scratch/$kind-artifacts/"* "$artifacts/" 2>/dev/null || true
    failed=1
  else
    echo "fuzz_$kind: ${runs:-?} inputs in $(seconds_of "$kind")s, no fault"
  fi
done
exit "$failed"
