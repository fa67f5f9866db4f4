// The listing of a whole song file: heading, stream offset table, song
// summaries with their setups, then every non-empty stream with its events.
#pragma once

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// Lists the open song file named file_name on out. none when the whole
// listing was printed; not_a_song_file (shorter than a header, or no magic)
// when nothing was, and the caller says so; directory_cut_short when the
// heading alone was printed. cannot_read when a read of the file failed: in
// the header or the directory nothing is printed; in the streams the listing
// ends at a read by position that failed, and goes on as before past the
// bytes an input that cannot seek could not keep.
SongFileFault list_song_file(SongFile& file, const char* file_name, OutputSink& out);

}  // namespace sngdump
