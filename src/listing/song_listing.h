// The listing of a whole song file: heading, stream offset table, song
// summaries with their setups, then every non-empty stream with its events.
#pragma once

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// How a listing ended.
enum class ListingOutcome {
  listed,               // the whole listing was printed
  not_a_song_file,      // shorter than a header or no magic; reported on err
  directory_cut_short,  // the heading alone was printed
};

// Lists the open song file named file_name on out; the one message of a file
// that is not a song file goes to err.
ListingOutcome list_song_file(SongFile& file, const char* file_name, OutputSink& out,
                              OutputSink& err);

}  // namespace sngdump
