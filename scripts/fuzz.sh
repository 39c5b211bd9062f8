#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers) in
# build-fuzz/ and runs each for the given time, one after another on a single job, starting from
# its seed corpus. New inputs go to build-fuzz/fuzz/corpus/<target>/, findings (crash-*, leak-*,
# timeout-*, oom-*) to build-fuzz/fuzz/findings/<target>/; copy a finding into
# tests/fuzz/corpus/<target>/ once fixed, so the suite replays it.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini_files html_entities split_url url_coding http_date page_resolution
                                     extra_options media_probe)

scripts/install-deps.sh
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DVX_SANITIZE=address,undefined -DVX_FUZZ=ON >/dev/null
ninja -C "$dir" "${targets[@]/#/fuzz_}" vx_fuzz_media_seeds >"$dir/fuzz-build.log" 2>&1 \
  || { tail -30 "$dir/fuzz-build.log"; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
printf '%-16s %10s %14s %8s  %s\n' target "execs/s" "total execs" findings "first finding"
status=0
for t in "${targets[@]}"; do
  corpus="$dir/fuzz/corpus/$t"
  findings="$dir/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=(tests/fuzz/corpus/"$t")
  [ "$t" != media_probe ] || seeds+=("$dir/tests/fuzz/media-seeds")
  log="$dir/fuzz/$t.log"
  # -rss_limit_mb: the probe's libraries may legitimately take a few hundred megabytes.
  (cd "$dir" && "fuzz/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -jobs=1 -workers=1 \
      -print_final_stats=1 -artifact_prefix="$PWD/fuzz/findings/$t/" "$PWD/fuzz/corpus/$t" \
      "${seeds[@]/#/$PWD/../}" >"$PWD/fuzz/$t.log" 2>&1) || status=1
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  first=$(find "$findings" -type f | head -1)
  printf '%-16s %10s %14s %8s  %s\n' "$t" "${rate:-?}" "${execs:-?}" "$found" "${first:+${first#"$PWD"/}}"
done
exit $status
