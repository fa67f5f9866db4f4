#!/usr/bin/env bash
# Install check: builds a Release tree and installs it into a temporary
# prefix with `make install PREFIX=DIR`, as the README says, and checks what
# another program sees there: every program of src/cli/programs.txt and its
# manual page are installed and nothing else in bin/, the programs' glue
# (src/cli/) is not installed, the programs run on the bundled examples, the
# manual pages render with the project's version in their footer, every
# public header compiles on its own, and examples/consumer
# builds and runs against the package, once with find_package(sngdump) and
# once with pkg-config. The prefix is moved after the install, so the package must not
# depend on where it was installed. The compiler is taken from CXX as cmake
# does. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
source_dir=$PWD

work=$(mktemp -d "${TMPDIR:-/tmp}/sngdump-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# A user's strict build must not trip over the installed headers.
strict="-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror"

step "make install PREFIX=DIR (Release)"
make install BUILD_DIR="$work/build" PREFIX="$work/staged" SNGDUMP_WERROR=ON >/dev/null
mv "$work/staged" "$prefix"

step "installed files"
(cd "$prefix" && find . -type f | sort)
mapfile -t program_names < <(programs)
for program in "${program_names[@]}"; do
  for f in "bin/$program" "share/man/man1/$program.1"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
  done
done
for f in share/sngdump/sng2json.schema.json \
         share/doc/sngdump/LICENSE share/doc/sngdump/README.md \
         include/sngdump/songfile/song_file.h include/sngdump/format/event_format.h \
         include/sngdump/io/output_sink.h include/sngdump/midi/midi_writer.h \
         include/sngdump/listing/aux_printers.h include/sngdump/songtime/song_time.h \
         include/sngdump/export/midi_export.h include/sngdump/midi/midi_reader.h \
         include/sngdump/import/midi_import.h include/sngdump/songfile/song_writer.h \
         include/sngdump/export/svg_picture.h; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
library=$(find "$prefix" -name libsngdump.a)
[ -n "$library" ] || fail "libsngdump.a is not installed"
pc=$(find "$prefix" -name sngdump.pc)
[ -n "$pc" ] || fail "sngdump.pc is not installed"
config=$(find "$prefix" -name sngdumpConfig.cmake)
[ -n "$config" ] || fail "sngdumpConfig.cmake is not installed"
for f in sngdumpConfigVersion.cmake sngdumpTargets.cmake; do
  [ -f "$(dirname "$config")/$f" ] || fail "$f is not installed beside sngdumpConfig.cmake"
done
[ "$(LC_ALL=C ls "$prefix/bin")" = "$(printf '%s\n' "${program_names[@]}" | LC_ALL=C sort)" ] \
  || fail "bin/ holds other files than the programs (${program_names[*]}): $(ls "$prefix/bin")"
if find "$prefix" -name 'song_builder.h' -o -name 'run_program.h' -o -name '*builder*.a' \
   | grep -q .; then
  fail "test support is installed"
fi
[ "$(dirname "$(dirname "$(dirname "$config")")")" = "$(dirname "$(dirname "$pc")")" ] \
  || fail "sngdump.pc does not lie beside the CMake package: $pc, $config"

step "the programs' glue is not installed"
# Neither the headers of src/cli/ nor its objects (options, messages, exit
# statuses, the mains) are part of the library.
glue_headers=$(cd "$source_dir/src/cli" && ls -- *.h)
for header in $glue_headers; do
  if find "$prefix" -name "$header" | grep -q .; then fail "cli/$header is installed"; fi
done
[ ! -e "$prefix/include/sngdump/cli" ] || fail "include/sngdump/cli is installed"
objects=$(ar t "$library")
for source in "$source_dir"/src/cli/*.cpp; do
  if grep -qx "$(basename "$source").o" <<<"$objects"; then
    fail "libsngdump.a holds the object of cli/$(basename "$source")"
  fi
done
echo "no header of cli/ ($(echo $glue_headers)) and no object of it in libsngdump.a"

step "the installed program lists examples/blank.sng"
status=0
"$prefix/bin/sngdump" examples/blank.sng >"$work/listing.txt" || status=$?
[ "$status" -eq 0 ] || fail "sngdump examples/blank.sng exited with status $status"
[ "$(sed -n 2p "$work/listing.txt")" = "KORG SNG file examples/blank.sng" ] \
  || fail "the listing does not begin with its heading"
echo "status 0, $(wc -l <"$work/listing.txt") lines"

step "the installed sng2midi writes the songs of examples/demo.sng"
mkdir "$work/midi"
"$prefix/bin/sng2midi" -d "$work/midi" examples/demo.sng || fail "sng2midi exited with status $?"
ls "$work/midi"
[ "$(head -c 4 "$work/midi/demo-song0.mid")" = MThd ] || fail "demo-song0.mid is not a MIDI file"

step "the installed sng2svg draws song 0 of examples/demo.sng"
"$prefix/bin/sng2svg" -s 0 -o "$work/demo-song0.svg" examples/demo.sng \
  || fail "sng2svg exited with status $?"
cmp -s "$work/demo-song0.svg" doc/demo-song0.svg \
  || fail "the picture differs from doc/demo-song0.svg"
echo "$(wc -c <"$work/demo-song0.svg") bytes, as doc/demo-song0.svg"

step "the installed midi2sng puts song 0 back into a copy of examples/demo.sng"
"$prefix/bin/midi2sng" -b examples/demo.sng -s 0 -o "$work/back.sng" "$work/midi/demo-song0.mid" \
  || fail "midi2sng exited with status $?"
"$prefix/bin/sngdump" "$work/back.sng" >"$work/back.txt" || fail "sngdump exited with status $?"
grep -qx "song 0 'Night Walk' at 3702 " "$work/back.txt" \
  || fail "the song file written does not list song 0 'Night Walk'"
echo "$(wc -c <"$work/back.sng") bytes, song 0 'Night Walk'"

step "the installed sngcp copies the jam's song and the demo's songs into a set list"
"$prefix/bin/sngcp" -o "$work/set.sng" examples/jam.sng:0 examples/demo.sng \
  || fail "sngcp exited with status $?"
"$prefix/bin/sngdump" "$work/set.sng" >"$work/set.txt" || fail "sngdump exited with status $?"
grep -qx "song 3 'Ballad    ' at 3702 " "$work/set.txt" \
  || fail "the song file written does not list song 3 'Ballad'"
echo "$(wc -c <"$work/set.sng") bytes, song 3 'Ballad'"

step "manual pages"
version=$("$prefix/bin/sng2midi" --version | sed -n 's/^sng2midi (sngdump) //p')
[ -n "$version" ] || fail "sng2midi --version does not give the version"
if command -v man >/dev/null 2>&1; then
  for page in "${program_names[@]}"; do
    MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" >"$work/man.txt" 2>"$work/man.err" \
      || fail "man -l $page.1 failed: $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man -l $page.1 warned: $(cat "$work/man.err")"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLE; do
      grep -q "^$section" "$work/man.txt" || fail "the manual page $page.1 has no $section section"
    done
    # A program that writes files says under LIMITS what a run killed by
    # SIGKILL may leave behind.
    if [ "$page" != sngdump ]; then
      grep -q "^LIMITS" "$work/man.txt" && grep -q "SIGKILL" "$work/man.txt" \
        || fail "the manual page $page.1 has no LIMITS section saying what SIGKILL may leave"
    fi
    tail -n 1 "$work/man.txt" | grep -q "^sngdump $version  " \
      || fail "the footer of $page.1 does not give sngdump $version: $(tail -n 1 "$work/man.txt")"
    echo "$page.1 renders, $(wc -l <"$work/man.txt") lines, footer sngdump $version"
  done
else
  echo "man is not available; the page is installed"
fi

step "every installed header compiles on its own"
cxx=${CXX:-c++}
count=0
while IFS= read -r header; do
  printf '#include <sngdump/%s>\n' "$header" \
    | "$cxx" -std=c++20 $strict -fsyntax-only -I "$prefix/include" -x c++ - \
    || fail "$header does not compile on its own"
  count=$((count + 1))
done < <(cd "$prefix/include/sngdump" && find . -name '*.h' | sed 's|^\./||' | sort)
echo "$count headers"

step "examples/consumer builds against the CMake package and runs"
cmake -S "$source_dir/examples/consumer" -B "$work/consumer" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS="$strict" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" -j "$jobs" >/dev/null
"$work/consumer/sngdump_consumer" || fail "the consumer found a mismatch"

step "examples/consumer builds with pkg-config and runs"
command -v pkg-config >/dev/null || fail "pkg-config is missing: install the Debian package pkgconf"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
[ "$(pkg-config --modversion sngdump)" = "$(sed -n 's/^Version: //p' "$pc")" ] \
  || fail "pkg-config does not find sngdump.pc"
cflags=$(pkg-config --cflags sngdump)
libs=$(pkg-config --libs sngdump)
echo "cflags: $cflags"
echo "libs: $libs"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 $strict $cflags -o "$work/consumer-pc" "$source_dir/examples/consumer/main.cpp" \
  $libs || fail "the consumer does not build with pkg-config's flags"
"$work/consumer-pc" >/dev/null || fail "the consumer built with pkg-config found a mismatch"

step "install check passed"
