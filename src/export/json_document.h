// The JSON document of one song file: what the listing shows, in a form that
// scripts read, with every event's bar and time.
//
// One object, written as it is produced, in this order: "format" and
// "version"; "file", the name as given (as text when it is valid UTF-8);
// "header", its 16 bytes in hex; "table", the 271 entries; "songs", ten
// objects with their names (without the blanks that pad them) and the setups
// of their used tracks, numbered 1..16 as the listing numbers them;
// "streams", every used slot 0..269 with where it lies, why it ends
// ("ended_by") and its events up to there, each with its bytes, its type, its
// fields as the listing decodes them, "in_bar" (its bar, counted from 1) and
// "time" (ticks from the start of its stream).
//
// Each event object is written on a line of its own in both styles, so that
// line tools such as grep and wc count events.
#pragma once

#include <string_view>

#include <sngdump/export/json_writer.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {

// The document's "format" and "version".
inline constexpr std::string_view JSON_FORMAT = "sngdump-json";
inline constexpr int JSON_VERSION = 2;

// Writes the document of the song file read into image. file_name is the
// name as given, taken as bytes.
void write_json_document(const SongImage& image, std::string_view file_name, JsonStyle style,
                         OutputSink& out);

// What a stream is "ended_by": "end_of_track", "unrecognised", "extent" or
// "end_of_file".
const char* stream_end_name(StreamEnd end);

}  // namespace sngdump
