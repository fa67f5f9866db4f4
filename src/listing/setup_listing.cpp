#include <sngdump/listing/setup_listing.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <sngdump/format/digits.h>
#include <sngdump/format/event_format.h>
#include <sngdump/format/setup_format.h>

namespace sngdump {

namespace {

// Room for the longest setup line with every field at its widest; the longest,
// the "Program:" line, needs well under 100 characters.
constexpr std::size_t SETUP_LINE_SIZE = 160;

// One setup line, built in place and written to the sink in one piece. The
// line formats have plain "%s", "%d" and "%u" fields only, so the line is put
// together by hand (a listing has up to 160 setups of four lines each);
// output that would not fit is cut.
class SetupLine {
 public:
  SetupLine& text(std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof text_ - length_);
    std::memcpy(text_ + length_, s.data(), n);
    length_ += n;
    return *this;
  }

  // Appends value as "%d" (or "%u") writes it.
  SetupLine& number(std::int64_t value) {
    char digits[DECIMAL_SIZE];
    const char* const end = write_decimal(digits, value);
    return text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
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

void list_track_setup(OutputSink& out, int slot, const TrackSetup& setup) {
  SetupLine line;

  line.text("TRACK ").number(std::int64_t{slot} + 1).text("\n");
  line.write_to(out);

  // The three formatters of this line keep separate buffers, so their results
  // can be held together. The channel shows here as stored plus one.
  line.text("Program:").text(setup_program_name(setup.program(), setup.ctrlfilter()));
  line.text("  Volume:").number(setup.volume());
  line.text(" Pan:").text(pan_string(setup.pan()));
  line.text(" CD SendLevel:").text(send_levels_string(setup.send_levels(), 0));
  line.text(" Channel:").number(std::int64_t{setup.channel()} + 1).text("\n");
  line.write_to(out);

  line.text("ctrlfilter:").number(setup.ctrlfilter());
  line.text(" Transpose:").number(setup.transpose());
  line.text(" Detune:").number(setup.detune()).text("\n");
  line.write_to(out);

  // Both keys come from the one note-and-octave buffer: the bottom key's text
  // is copied into the line before the top key's is asked for. The channel
  // shows here as stored.
  line.text("Channel:").number(setup.channel());
  line.text(" Velocity:").number(setup.bottom_velocity()).text("-").number(setup.top_velocity());
  line.text(" Keys:").text(note_name_octave(std::int16_t{setup.bottom_key()}, -1)).text("-");
  line.text(note_name_octave(std::int16_t{setup.top_key()}, -1)).text("\n");
  line.write_to(out);
}

}  // namespace sngdump
