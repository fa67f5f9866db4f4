#include "listing/setup_listing.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "format/event_format.h"
#include "format/setup_format.h"

namespace sngdump {

namespace {

// Room for the longest setup line with every field at its widest; the longest,
// the "Program:" line, needs well under 100 characters.
constexpr std::size_t SETUP_LINE_SIZE = 160;

// One setup line, built in place and written to the sink in one piece.
class SetupLine {
 public:
  // Appends text formatted as printf does; output that would not fit is cut.
  void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text_ + length_, sizeof text_ - length_, format, args);
    va_end(args);
    if (n > 0) length_ += static_cast<std::size_t>(n);
    if (length_ >= sizeof text_) length_ = sizeof text_ - 1;
  }

  // Writes the line built so far and starts a new one.
  void write_to(OutputSink& out) {
    out.write(std::string_view(text_, length_));
    length_ = 0;
  }

 private:
  char text_[SETUP_LINE_SIZE];
  std::size_t length_ = 0;
};

}  // namespace

void list_track_setup(OutputSink& out, int j, const TrackSetup& setup) {
  SetupLine line;

  line.append("TRACK %d\n", j + 1);
  line.write_to(out);

  // The three formatters of this line keep separate buffers, so their results
  // can be held together. The channel shows here as stored plus one.
  line.append("Program:%s  Volume:%u Pan:%s CD SendLevel:%s Channel:%u\n",
              setup_program_name(setup.program(), setup.ctrlfilter()), unsigned{setup.volume()},
              pan_string(setup.pan()), send_levels_string(setup.send_levels(), 0),
              unsigned{setup.channel()} + 1u);
  line.write_to(out);

  line.append("ctrlfilter:%u Transpose:%d Detune:%d\n", unsigned{setup.ctrlfilter()},
              int{setup.transpose()}, int{setup.detune()});
  line.write_to(out);

  // Both keys come from the one note-and-octave buffer: the bottom key's text
  // is copied into the line before the top key's is asked for. The channel
  // shows here as stored.
  line.append("Channel:%u Velocity:%u-%u Keys:%s-", unsigned{setup.channel()},
              unsigned{setup.bottom_velocity()}, unsigned{setup.top_velocity()},
              note_name_octave(std::int16_t{setup.bottom_key()}, -1));
  line.append("%s\n", note_name_octave(std::int16_t{setup.top_key()}, -1));
  line.write_to(out);
}

}  // namespace sngdump
