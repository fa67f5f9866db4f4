#!/usr/bin/env bash
# Memcheck: builds the program and the replay programs of the fuzz targets
# without sanitizers in build-valgrind/ (linked dynamically, so that memcheck
# sees every allocation), then runs under valgrind the listing of the bundled
# example (also through a pipe), hostile inputs made by the corpus generator,
# output into a full device and into a pipe that closes early, the exports
# and the import of a song, the pictures, copies of songs (hostile sources
# among them), and the replay of the whole seed corpus through the seven fuzz
# targets. Fails on any memcheck error or leak, on an exit status other than
# the one expected, and when a program of src/cli/programs.txt has no run
# here.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

dir=build-valgrind
logs=$dir/valgrind-logs

step "build without sanitizers (g++, dynamic linking)"
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSNGDUMP_STATIC_PROGRAM=OFF -DSNGDUMP_WERROR=ON >/dev/null
mapfile -t program_names < <(programs)
cmake --build "$dir" -j "$jobs" --target "${program_names[@]}" make_corpus \
  fuzz_listing fuzz_formatters fuzz_json fuzz_midi fuzz_import fuzz_svg fuzz_copy
"$dir/fuzz/make_corpus" "$dir/corpus"
rm -rf "$logs"
mkdir -p "$logs"

example=examples/demo.sng
[ -f "$example" ] || example=examples/blank.sng
corpus=$dir/corpus/listing

failed=0
runs=0

# check NAME EXPECTED_STATUS STATUS: the run's status and its memcheck log.
check() {
  local name=$1 expected=$2 status=$3 log=$logs/$1.log
  runs=$((runs + 1))
  local summary
  summary=$(grep -E 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')
  if [ "$status" -ne "$expected" ] || ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    failed=1
    printf 'FAIL %-34s status %s (expected %s), %s\n' "$name" "$status" "$expected" "$summary"
    sed 's/^/    /' "$log" | tail -n 40
  else
    printf 'ok   %-34s status %s, %s\n' "$name" "$status" "$summary"
  fi
}

# memcheck NAME PROGRAM ARGUMENT...: runs the program under memcheck, its log
# named NAME; notes which program ran (also from a subshell).
memcheck() {
  local name=$1
  shift
  echo "${1##*/}" >>"$logs/programs-run"
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=1 --log-file="$logs/$name.log" "$@"
}

# list NAME EXPECTED_STATUS FILE [STDOUT]: lists FILE under memcheck.
list() {
  local name=$1 expected=$2 file=$3 out=${4:-/dev/null} status=0
  memcheck "$name" "$dir/sngdump" "$file" >"$out" 2>"$logs/$name.stderr" || status=$?
  check "$name" "$expected" "$status"
}

step "listings under memcheck"
list example 0 "$example"
for seed in entries-below-entry-0 entries-past-the-end entries-descending \
            streams-run-into-each-other trailing-3-bytes every-slot-overlapping stream-at-70006; do
  list "$seed" 0 "$corpus/$seed"
done
list cut-3717 1 "$corpus/cut-3717"
list magic-lower-case 1 "$corpus/magic-lower-case"
list directory 1 "$corpus"
list missing-file 1 "$dir/no-such-file.sng"
list full-device 1 "$corpus/every-slot-overlapping" /dev/full

# The example through a pipe, which the listing keeps as it reads it.
status=0
cat "$example" | memcheck pipe "$dir/sngdump" /dev/stdin >/dev/null 2>"$logs/pipe.stderr" \
  || status=$?
check pipe 0 "$status"

# A reader that takes one byte and goes away.
status=0
{ memcheck closed-pipe "$dir/sngdump" "$corpus/every-slot-overlapping" \
    2>"$logs/closed-pipe.stderr" || status=$?; echo "$status" >"$logs/closed-pipe.status"; } |
  head -c 1 >/dev/null
check closed-pipe 1 "$(cat "$logs/closed-pipe.status")"

# export NAME EXPECTED_STATUS PROGRAM ARGUMENT...: an export under memcheck.
export_run() {
  local name=$1 expected=$2 status=0
  shift 2
  memcheck "$name" "$@" >/dev/null 2>"$logs/$name.stderr" || status=$?
  check "$name" "$expected" "$status"
}

step "exports under memcheck"
midi_out=$dir/midi-out
rm -rf "$midi_out"
mkdir -p "$midi_out"
export_run midi-example 0 "$dir/sng2midi" -f -d "$midi_out" "$example"
export_run midi-list 0 "$dir/sng2midi" --list "$example"
export_run midi-pattern-stdout 0 "$dir/sng2midi" -p 0 -o - "$example"
for seed in every-kind entries-past-the-end entries-descending every-slot-overlapping; do
  export_run "midi-$seed" 0 "$dir/sng2midi" -f -d "$midi_out" "$corpus/$seed"
done
export_run midi-cut-3717 1 "$dir/sng2midi" "$corpus/cut-3717"
export_run midi-full-device 1 "$dir/sng2midi" -s 0 -o /dev/full "$example"
export_run midi-null-device 0 "$dir/sng2midi" -f -s 0 -o /dev/null "$example"
svg_out=$dir/svg-out
rm -rf "$svg_out"
mkdir -p "$svg_out"
export_run svg-example 0 "$dir/sng2svg" -f -s all -p all -d "$svg_out" "$example"
export_run svg-list 0 "$dir/sng2svg" --list "$example"
export_run svg-pattern-stdout 0 "$dir/sng2svg" -p 0 -o - "$example"
for seed in every-kind entries-past-the-end every-slot-overlapping; do
  export_run "svg-$seed" 0 "$dir/sng2svg" -f -d "$svg_out" "$corpus/$seed"
done
export_run svg-full-device 1 "$dir/sng2svg" -s 0 -o /dev/full "$example"
export_run json-example 0 "$dir/sng2json" "$example"
for seed in every-kind entries-below-entry-0 every-slot-overlapping stream-at-70006; do
  export_run "json-$seed" 0 "$dir/sng2json" "$corpus/$seed"
done
export_run json-cut-3717 1 "$dir/sng2json" "$corpus/cut-3717"
"$dir/sng2midi" -f -s 0 -o "$midi_out/song0.mid" "$example"
export_run import-into-base 0 "$dir/midi2sng" -b "$example" -s 0 -f -o "$midi_out/back.sng" \
  "$midi_out/song0.mid"
export_run import-broken 1 "$dir/midi2sng" -o "$midi_out/broken.sng" "$dir/corpus/import/broken-status"
export_run import-split 0 "$dir/midi2sng" --split -f -o "$midi_out/split.sng" \
  "$dir/corpus/import/six-hundred-bars"
export_run import-full-device 1 "$dir/midi2sng" -f -o /dev/full "$midi_out/song0.mid"
export_run copy-set-list 0 "$dir/sngcp" -f -o "$midi_out/set.sng" -n Opener examples/jam.sng:0 \
  "$example:5,0"
export_run copy-into-base-pruned 0 "$dir/sngcp" -b "$example" --prune -s 0 -f \
  -o "$midi_out/set.sng" examples/jam.sng
for seed in entries-descending every-slot-overlapping entries-below-entry-0 stream-at-70006; do
  export_run "copy-$seed" 0 "$dir/sngcp" -f -o "$midi_out/set.sng" "$corpus/$seed:0-9"
done
export_run copy-too-large 1 "$dir/sngcp" -f -o "$midi_out/set.sng" "$corpus/entries-past-the-end:0-9"
export_run copy-base-refused 1 "$dir/sngcp" -b "$corpus/entries-descending" -f \
  -o "$midi_out/set.sng" "$example"
export_run copy-full-device 1 "$dir/sngcp" -f -o /dev/full "$example"

step "seed corpus through the fuzz targets under memcheck"
for target in listing formatters json midi import svg copy; do
  status=0
  memcheck "replay-$target" "$dir/fuzz/fuzz_$target" "$dir/corpus/$target" \
    >"$logs/replay-$target.stdout" 2>&1 || status=$?
  check "replay-$target" 0 "$status"
done

for program in "${program_names[@]}"; do
  if ! grep -qx "$program" "$logs/programs-run"; then
    failed=1
    echo "FAIL $program has no run under memcheck: add its runs to .ci/valgrind.sh"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "valgrind: memcheck found errors or leaks" >&2
  exit 1
fi
step "$runs runs, no memcheck errors or leaks"
