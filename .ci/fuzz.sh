#!/usr/bin/env bash
# Fuzzing: builds the fuzz targets with clang++, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, writes the seed corpus, runs all
# targets at once for FUZZ_SECONDS each (120 by default) and prints libFuzzer's
# final statistics and a summary of each target's rate: inputs per second of
# processor time, which is the rate on one core however many targets share
# the machine's cores. Fails on any finding (a crash, a failed check, a leak,
# a timeout, running out of memory); the input that shows it is kept in
# build-fuzz/findings/. New inputs the fuzzers find are kept in
# build-fuzz/work/ and used again by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

seconds=${FUZZ_SECONDS:-120}
dir=build-fuzz

step "build the fuzz targets (clang++, libFuzzer, ASan, UBSan)"
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSNGDUMP_BUILD_FUZZERS=ON -DSNGDUMP_BUILD_TESTS=OFF -DSNGDUMP_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_listing fuzz_formatters fuzz_midi make_corpus
cmake --build "$dir" -j "$jobs" --target fuzz_json fuzz_import fuzz_svg fuzz_copy

step "seed corpus"
"$dir/fuzz/make_corpus" "$dir/corpus"
# Findings of this run only.
rm -rf "$dir/findings"
mkdir -p "$dir/findings" "$dir/logs"

# fuzz NAME MAX_LEN [OPTION...]: runs one target in the background, once
# fewer than $jobs run, so that each has a core of its own; its process id
# goes into pids, its log into build-fuzz/logs/NAME.log and the processor
# time it took into build-fuzz/logs/NAME.times (as bash's times prints it for
# a subshell's children). The exit status of a target waited for to make room
# goes into statuses.
names=()
pids=()
declare -A statuses
fuzz() {
  local name=$1 max_len=$2
  shift 2
  local waiting=$((${#pids[@]} - jobs))
  if [ "$waiting" -ge 0 ]; then
    local status=0
    wait "${pids[$waiting]}" || status=$?
    statuses[${names[$waiting]}]=$status
  fi
  mkdir -p "$dir/work/$name"
  (
    status=0
    "$dir/fuzz/fuzz_$name" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$name-" "$@" \
      "$dir/work/$name" "$dir/corpus/$name" >"$dir/logs/$name.log" 2>&1 || status=$?
    times >"$dir/logs/$name.times"
    exit "$status"
  ) &
  names+=("$name")
  pids+=($!)
}

# The seconds of processor time in a times file: user and system time of the
# children, the second line, as "1m2.345s 0m0.678s".
cpu_seconds() {
  awk 'NR == 2 {
         total = 0
         for (i = 1; i <= 2; ++i) {
           split($i, part, /[ms]/)
           total += part[1] * 60 + part[2]
         }
         printf "%.1f", total
       }' "$1"
}

step "fuzz for ${seconds} s each, $jobs at a time"
# Song files a little over the front part: a listing can print 270 lines per
# event, so longer inputs only slow the search down.
fuzz listing 6144 -dict=fuzz/listing.dict
fuzz formatters 2048
# The JSON document and the MIDI export of the same song files, read back by
# strict readers. A song that calls a long pattern bar from every bar takes
# hundreds of milliseconds: such inputs are mutated less often.
fuzz json 8192 -dict=fuzz/listing.dict -entropic_scale_per_exec_time=1
fuzz midi 8192 -dict=fuzz/listing.dict -entropic_scale_per_exec_time=1
# MIDI files imported, written as song files and read back.
fuzz import 8192 -dict=fuzz/import.dict
# The pictures of the same song files as the exports, read back by a strict
# reader; on two cores it runs beside the import, which ran alone before.
fuzz svg 8192 -dict=fuzz/listing.dict -entropic_scale_per_exec_time=1
# Songs copied between two song files and read back: two files a little over
# their front parts.
fuzz copy 12288 -dict=fuzz/listing.dict

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=${statuses[$name]:-}
  if [ -z "$status" ]; then
    status=0
    wait "${pids[$i]}" || status=$?
  fi
  log="$dir/logs/$name.log"
  step "fuzz_$name: exit status $status"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
  grep -E '^stat::' "$log" || true
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "---- end of the log ($log):"
    tail -n 60 "$log"
  fi
done

step "rates"
printf '%-12s %12s %12s %10s %16s\n' target inputs "inputs/s" "cpu s" "inputs/cpu s"
for name in "${names[@]}"; do
  log="$dir/logs/$name.log"
  units=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$log")
  rate=$(awk '/^stat::average_exec_per_sec:/ { print $2 }' "$log")
  cpu=$(cpu_seconds "$dir/logs/$name.times")
  per_cpu=$(awk -v u="${units:-0}" -v c="${cpu:-0}" 'BEGIN { printf "%.0f", (c > 0 ? u / c : 0) }')
  printf 'fuzz_%-7s %12s %12s %10s %16s\n' "$name" "${units:--}" "${rate:--}" "${cpu:--}" "$per_cpu"
done

if ls "$dir"/findings/* >/dev/null 2>&1; then
  step "findings"
  ls -l "$dir"/findings/
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "fuzz: a fuzz target found a fault" >&2
  exit 1
fi
step "no findings"
