#!/usr/bin/env bash
# Every program on the hostile files of bench/make_bench_files in 64 MiB of
# address space (ulimit -v 65536): the exit status, standard error and, for
# sng2midi and sng2svg, the files written must be those of a run with no
# limit.
#
#   tempo-storm.sng    nine tracks of every even song read 1 MiB of tempo events
#   pattern-storm.sng  every event of every song track calls a bar of 968 notes
#   bar-storm.sng      16 tracks call a bar of 510 notes from 512 bars
#   long-stream.sng    one stream runs on through 50 MiB of events
#
# midi2sng takes the songs that sng2midi writes of them, each more than a song
# file holds: each must be refused for that, within the limit; and it cuts a
# song at bar 512 whose notes after the cut are millions at one time. sngcp
# copies the songs of the storm files: those of tempo-storm.sng, 85 MiB of streams
# that overlap in the file, are refused for their size; it refuses that file
# as a base; and it copies the songs of the others, each reading its source
# once however its table goes.
#
# Every program of src/cli/programs.txt must have a run here.
#
# usage: .ci/memory-check.sh BUILD_DIR   (a Release tree with the programs and
#                                         make_bench_files built)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

[ $# -eq 1 ] || fail "usage: .ci/memory-check.sh BUILD_DIR"
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_bench_files" "$work"

# The address space a run may take, in KiB.
limit=65536

# The programs that have run under the limit.
declare -A ran=()

# expect STDERR STATUS PROGRAM ARG...: runs the program under the limit with
# standard output to /dev/null.
expect() {
  local want_err=$1 want_status=$2
  shift 2
  ran[${1##*/}]=1
  local status=0
  (ulimit -v "$limit" && exec "$@") >/dev/null 2>"$work/err" || status=$?
  if [ "$status" -ne "$want_status" ] || [ "$(cat "$work/err")" != "$want_err" ]; then
    echo "memory-check: ${*#"$build/"}: status $status, standard error:" >&2
    head -5 "$work/err" >&2
    fail "wanted status $want_status and standard error: ${want_err:-nothing}"
  fi
}

# Counts of the export of each song of a storm file, one line a song.
song_counts() {
  local file=$1 counts=$2 k
  for k in 0 1 2 3 4 5 6 7 8 9; do
    printf 'sng2midi: %s: song %d: %s\n' "$file" "$k" "$counts"
  done
}

for name in tempo-storm pattern-storm bar-storm long-stream; do
  file=$work/$name.sng
  expect "" 0 "$build/sngdump" "$file"
  expect "" 0 "$build/sng2json" "$file"
  expect "" 0 "$build/sng2midi" --list "$file"
  expect "" 0 "$build/sng2svg" --list "$file"
done
out=$work/out
mkdir "$out"
expect "" 0 "$build/sng2midi" -d "$out" "$work/tempo-storm.sng"
expect "" 0 "$build/sng2midi" -d "$out" -p all "$work/tempo-storm.sng"
expect "$(song_counts "$work/pattern-storm.sng" "13943808 pattern events over the limit left out")" \
  0 "$build/sng2midi" -d "$out" "$work/pattern-storm.sng"
expect "" 0 "$build/sng2midi" -d "$out" -p all "$work/pattern-storm.sng"
expect "sng2midi: $work/bar-storm.sng: song 0: 3129344 pattern events over the limit left out" \
  0 "$build/sng2midi" -d "$out" "$work/bar-storm.sng"
expect "" 0 "$build/sng2midi" -d "$out" -p all "$work/bar-storm.sng"
expect "sng2midi: $work/long-stream.sng: every pattern is empty; nothing written" \
  0 "$build/sng2midi" -d "$out" -p all "$work/long-stream.sng"

# The files written within the limit are those written without it.
again=$work/again
mkdir "$again"
for name in tempo-storm pattern-storm bar-storm; do
  "$build/sng2midi" -d "$again" -p all "$work/$name.sng" 2>/dev/null || true
  "$build/sng2midi" -d "$again" "$work/$name.sng" 2>/dev/null
done
diff -rq "$out" "$again" >&2 || fail "files written within the limit differ from those without it"
for midi in "$out"/*-song*.mid; do
  expect "midi2sng: $midi: the song alone would need more than the 1048560 bytes of streams a song file can hold" 1 \
    "$build/midi2sng" -o "$work/back.sng" "$midi"
done
# Cut at bar 512, a song whose notes after the cut are three million notes
# of no length at one time (18 MB of MIDI): they are left out, and kept only
# while they sound.
/usr/bin/python3 - "$work/cut.mid" <<'PYTHON'
import struct, sys
def quantity(n):
    data = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        data.insert(0, 0x80 | (n & 0x7F))
    return bytes(data)
events = bytearray(b"\x00\x90\x3c\x64\x60\x3c\x00")  # a note at 0, 96 ticks a beat
events += quantity(513 * 384 - 96) + b"\x3c\x64\x00\x3c\x00"  # at bar 514
events += b"\x00\x3c\x64\x00\x3c\x00" * 2_999_999            # and more there
events += b"\x0a\xff\x2f\x00"
with open(sys.argv[1], "wb") as midi:
    midi.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
               struct.pack(">I", len(events)) + bytes(events))
PYTHON
expect "midi2sng: $work/cut.mid: song 0: 3000000 events after bar 512 left out" 0 \
  "$build/midi2sng" --cut -f -o "$work/back.sng" "$work/cut.mid"
# A MIDI file that never ends is refused at its first bytes.
expect "midi2sng: /dev/zero: byte 0: not a MIDI file: no MThd chunk" 1 \
  "$build/midi2sng" -o "$work/back.sng" /dev/zero
set_out=$work/set.sng
expect "sngcp: the song file would need 89128960 bytes of streams, more than the 973872 it can hold" \
  1 "$build/sngcp" -o "$set_out" "$work/tempo-storm.sng:0-9"
expect "sngcp: $work/tempo-storm.sng: byte 3180: stream table entry 2 is below the entry before it" \
  1 "$build/sngcp" -b "$work/tempo-storm.sng" -o "$set_out" "$work/bar-storm.sng"
storm=$work/pattern-storm.sng
expect "$(printf 'sngcp: %s: song 0 -> song 0: 1 pattern copied\n' "$storm"
          for k in 1 2 3 4 5 6 7 8 9; do
            printf 'sngcp: %s: song %d -> song %d: 1 pattern shared\n' "$storm" "$k" "$k"
          done)" 0 "$build/sngcp" -f -o "$set_out" "$storm"
# The long stream's song calls pattern 0, which it does not hold: the bar
# storm's pattern 0 takes number 1.
expect "sngcp: $work/long-stream.sng: song 0 -> song 0
sngcp: $work/bar-storm.sng: song 0 -> song 1: 1 pattern copied, 8192 pattern calls renumbered" \
  0 "$build/sngcp" -f -o "$set_out" "$work/long-stream.sng" "$work/bar-storm.sng"
# The pictures: song 0 of each storm (the limit of pattern notes, 1 MiB of
# tempos), drawn within the limit as without it.
for name in tempo-storm pattern-storm bar-storm; do
  expect "" 0 "$build/sng2svg" -f -s 0 -o /dev/null "$work/$name.sng"
  within=$( (ulimit -v "$limit" && exec "$build/sng2svg" -s 0 -o - "$work/$name.sng") | sha256sum)
  without=$("$build/sng2svg" -s 0 -o - "$work/$name.sng" | sha256sum)
  [ "$within" = "$without" ] || fail "sng2svg draws song 0 of $name.sng otherwise within the limit"
done
expect "" 0 "$build/sng2svg" -f -p all -o /dev/null "$work/bar-storm.sng"
expect "sng2svg: $work/long-stream.sng: every pattern is empty; nothing written" \
  0 "$build/sng2svg" -d "$out" -p all "$work/long-stream.sng"
# A base is read by its table: a sparse base of 300 MB (the demo's streams,
# then zeros) is held only up to the end of its last stream, and its bytes
# after that go from the base into the file written; /dev/zero is refused at
# its first bytes. Each within its goal: midi2sng 4 x the MIDI file + 16 MiB,
# sngcp twice the bytes it holds of its files (the source, the base up to
# its last stream) + 16 MiB.
# GNU time measures a run alone: a peak taken from a larger parent (python's
# resource module) would count the parent's pages it was forked with.
need_debian_packages time
peak_rss_kib() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/peak"
}
sparse=$work/sparse.sng
cp examples/demo.sng "$sparse"
truncate -s 300M "$sparse"
"$build/sng2midi" -s 0 -o "$work/tune.mid" examples/jam.sng
midi_goal=$(( (4 * $(stat -c %s "$work/tune.mid") + (16 << 20)) / 1024 ))
copy_goal=$(( (2 * ($(stat -c %s examples/jam.sng) + $(stat -c %s examples/demo.sng)) + (16 << 20)) / 1024 ))
expect "midi2sng: $work/tune.mid: song 1: 2 text events left out" 0 \
  "$build/midi2sng" -b "$sparse" -f -o "$work/from-sparse.sng" "$work/tune.mid"
expect "sngcp: examples/jam.sng: song 0 -> song 1: 1 pattern copied, 2 pattern calls renumbered" 0 \
  "$build/sngcp" -b "$sparse" -f -o "$work/copied-sparse.sng" examples/jam.sng:0
for written in from-sparse copied-sparse; do
  cmp -s <(tail -c 300000000 "$work/$written.sng") <(tail -c 300000000 "$sparse") \
    || fail "$written.sng does not end in the bytes after the sparse base's last stream"
done
expect "midi2sng: /dev/zero is not a KORG song file" 1 \
  "$build/midi2sng" -b /dev/zero -f -o "$work/from-zero.sng" "$work/tune.mid"
expect "sngcp: /dev/zero is not a KORG song file" 1 \
  "$build/sngcp" -b /dev/zero -f -o "$work/from-zero.sng" examples/jam.sng:0
for run in "midi2sng $midi_goal -b $sparse -f -o $work/from-sparse.sng $work/tune.mid" \
           "midi2sng $midi_goal -b /dev/zero -f -o $work/from-zero.sng $work/tune.mid" \
           "sngcp $copy_goal -b $sparse -f -o $work/copied-sparse.sng examples/jam.sng:0" \
           "sngcp $copy_goal -b /dev/zero -f -o $work/from-zero.sng examples/jam.sng:0"; do
  read -r program goal args <<<"$run"
  # shellcheck disable=SC2086
  peak=$(peak_rss_kib "$build/$program" $args)
  echo "memory-check: $program ${args%% -f*}: peak RSS $peak KiB (goal $goal KiB)"
  [ "$peak" -le "$goal" ] || fail "$program $args: peak RSS $peak KiB, past its goal of $goal KiB"
done
# import_within_goal MIDI STATUS STDERR: midi2sng takes MIDI with that status
# and standard error, and at a peak within 4 x the MIDI file + 16 MiB.
import_within_goal() {
  local midi=$1 want_status=$2 want_err=$3 status=0 goal peak
  "$build/midi2sng" -f -o "$work/imported.sng" "$midi" 2>"$work/err" || status=$?
  [ "$status" -eq "$want_status" ] && [ "$(cat "$work/err")" = "$want_err" ] \
    || fail "midi2sng ${midi##*/}: status $status, standard error: $(head -c 300 "$work/err")"
  goal=$(( (4 * $(stat -c %s "$midi") + (16 << 20)) / 1024 ))
  peak=$(peak_rss_kib "$build/midi2sng" -f -o "$work/imported.sng" "$midi")
  echo "memory-check: midi2sng ${midi##*/}: peak RSS $peak KiB (goal $goal KiB)"
  [ "$peak" -le "$goal" ] || fail "midi2sng ${midi##*/}: peak RSS $peak KiB, past its goal of $goal KiB"
}
# The import benchmark's files of many tracks:
# - chord-N, stepped-N: N tracks of a chord of all 2048 keys of the 16
#   channels, no note-off, ending a bar later: at one time in every track
#   (merged into the first track's notes, each doubled note kept in a few
#   bytes, the song written), or a tick later in each track (more notes than
#   a song file holds, refused once the song file's 262140 events are kept);
# - one-note-65535: one note-on each of key t % 128 at tick t / 256 on
#   channel 0, all ending at tick 300 (written, the parts joined by channel,
#   every track's note still sounding at its end);
# - setup-65535: a program change on each of the 16 channels and no note
#   (more program changes than a song file holds: refused).
# What a track costs besides its events is a few dozen bytes.
/usr/bin/python3 - "$work" <<'PYTHON'
import sys
sys.path.insert(0, "bench")
from run_import_bench import chords_midi, many_tracks_midi
files = {f"{'stepped' if stepped else 'chord'}-{tracks}": chords_midi(tracks, stepped)
         for tracks in (300, 3000) for stepped in (False, True)}
files.update({f"{kind}-65535": many_tracks_midi(kind, 65535) for kind in ("one-note", "setup")})
for name, data in files.items():
    with open(f"{sys.argv[1]}/{name}.mid", "wb") as f:
        f.write(data)
PYTHON
refused_for_size="the song alone would need more than the 1048560 bytes of streams a song file can hold"
for tracks in 300 3000; do
  midi=$work/chord-$tracks.mid
  import_within_goal "$midi" 0 \
    "midi2sng: $midi: song 0: $((tracks * 16 - 16)) parts joined by channel, $(((tracks - 1) * 2048)) doubled notes merged"
  midi=$work/stepped-$tracks.mid
  import_within_goal "$midi" 1 "midi2sng: $midi: $refused_for_size"
done
midi=$work/one-note-65535.mid
import_within_goal "$midi" 0 \
  "midi2sng: $midi: song 0: name cut to 10 characters, 65534 parts joined by channel, 32640 notes cut short by a later note of the same key, 32767 doubled notes merged"
midi=$work/setup-65535.mid
import_within_goal "$midi" 1 "midi2sng: $midi: $refused_for_size"
while read -r program; do
  [ -n "${ran[$program]:-}" ] || fail "$program has no run within the limit: add its runs here"
done < <(programs)
echo "memory-check: $(ls "$out" | wc -l) files, every listing, import and copy within $limit KiB" \
  "of address space"
