// A song or a pattern of a song file as an SVG picture: its used tracks as
// lanes of a piano roll, labelled with their program and channel, its notes
// as bars where they sound, its bars, meters, tempos and pattern calls.
//
// What it draws is what the MIDI export plays: the same notes, ties joined,
// pattern calls played, overlaps ended, within the same limits, in the order
// in which the MIDI file's note-ons go out. Lengths are in user units
// (pixels); a tick at t lies at x = 200 + t / 4, so that a beat is 24 wide
// and the left 200 hold the labels. The head (y 0..100) holds bar numbers,
// meters and the tempo line; the lanes follow, one for each used track slot
// 0..15 in slot order (one for a pattern on its own), each as high as the
// keys its notes span need.
//
// The document is one <svg> element, written as it is made: its title, a
// white ground, the bar lines, a <g class="lane"> for each lane (its pattern
// calls, its notes, its label and its bottom edge), then the head's texts and
// the tempo line. Each note is a <rect class="note"> whose data- attributes
// hold its key, start, end and velocity as the MIDI file has them, so that a
// script reads the notes back from the picture. Every number is a whole one
// or written to the hundredth; every text is ASCII, the bytes of a file or
// song name outside printable ASCII written as '?'.
#pragma once

#include <string_view>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {

// Writes the picture of song k (0..9, not empty) of the song file named
// file_name (as given, taken as bytes) to out.
void write_song_svg(const SongImage& image, PatternBank& bank, int k, std::string_view file_name,
                    OutputSink& out);

// Writes the picture of pattern p (0..99, in use) on its own to out.
void write_pattern_svg(const SongImage& image, int p, std::string_view file_name, OutputSink& out);

}  // namespace sngdump
