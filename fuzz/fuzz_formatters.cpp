// Fuzz target of the library's formatters and printers: the input is a run of
// calls (formatter_ops.h) with any argument values, and every result is
// checked against what holds for all arguments: a NUL-terminated string no
// longer than its buffer allows, fixed widths where a result has one, the
// default of a lookup outside its keys, the rules of which call rewrites which
// buffer, and the exact text wherever it follows from the argument alone.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formatter_ops.h"
#include "fuzz_check.h"
#include <sngdump/format/event_format.h>
#include <sngdump/format/setup_format.h>
#include <sngdump/format/vocabulary_format.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/aux_printers.h>
#include <sngdump/listing/event_listing.h>
#include <sngdump/listing/setup_listing.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump::fuzz {
namespace {

// The text must stay under 256 characters: snprintf returns the length the whole text would have
// had, and that length is what gets copied out of the buffer. A failed call (a negative return)
// gives an empty string.
std::string format(const char* pattern, auto... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, pattern, args...);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Writes byte at text as "%02X" does (the dumps are long: printf is too slow
// here); returns the end.
char* put_hex(char* text, std::uint8_t byte) {
  // Two characters and no terminator: 0xA7 becomes 'A' then '7'. The caller provides the room and
  // goes on writing at the pointer returned.
  text[0] = HEX_DIGITS[byte >> 4];
  text[1] = HEX_DIGITS[byte & 15];
  return text + 2;
}

// Writes value at text as "%04X" does; returns the end.
char* put_hex_position(char* text, std::uint32_t value) {
  // At least four digits, and one more for each nonzero part above them: 0x12345 >> 16 is 1, so
  // there are five digits, and >> 20 is 0, so it stops there. The test against 8 comes first
  // because shifting a 32-bit value by 32 is undefined.
  int digits = 4;
  while (digits < 8 && value >> (4 * digits) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) *text++ = HEX_DIGITS[value >> (4 * i) & 15];
  return text;
}

// The texts of a dump, what it printed and what it should have, kept from
// call to call: a long dump then costs no fresh allocation.
std::string dump_printed;
std::string dump_expected;
// The memory handed to hex_dump_memory, refilled by every dump_memory call.
std::vector<std::uint8_t> dump_bytes;

// The length of a result, checked to be a string of at most max characters.
std::size_t checked_length(const char* result, std::size_t max) {
  FUZZ_CHECK(result != nullptr);
  // The scan stops after max + 1 characters, so a result with no terminator fails the next check
  // instead of being read on without end.
  const std::size_t length = strnlen(result, max + 1);
  FUZZ_CHECK(length <= max);
  return length;
}

// The length check has to come first: making a string_view from a bare pointer scans for the NUL
// with no limit of its own.
void check_text(const char* result, std::size_t max, std::string_view expected) {
  checked_length(result, max);
  FUZZ_CHECK_EQ_TEXT(std::string_view(result), expected);
}

// --- Buffers ------------------------------------------------------------------

// The static buffers that results can live in. A buffer result always comes
// from the same buffer, and no two buffers are one, apart from the sharing
// the formatters document (one time buffer for the three time formatters; the
// program-code buffer for program_bytes_name).
enum Buffer {
  NOTE,
  NOTE_OCTAVE,
  TIME,
  METER,
  PROGRAM_CODE,
  SETUP_PROGRAM,
  PAN,
  SEND_LEVELS,
  INSTRUMENT_MODE,
  EX,
  STYLE,
  DIGIT_PAIR,
  TENSION,
  CHORD,
  // Sizes the array of known addresses, so it has to stay last; the values before it serve as
  // indices into that array.
  BUFFER_COUNT
};

// Where each buffer is, once a call has shown it; fixed for the whole run.
std::array<const char*, BUFFER_COUNT> buffers{};

// The first result seen for a buffer fixes its address and must differ from every address known so
// far; later results must be that same pointer. A null first result fails too, since the buffer's
// own entry is still null when the loop compares it.
void check_buffer(Buffer buffer, const char* result) {
  const char*& known = buffers[buffer];
  if (known != nullptr) {
    FUZZ_CHECK(result == known);
    return;
  }
  for (const char* other : buffers) FUZZ_CHECK(other != result);
  known = result;
}

// A constant result is none of the buffers.
void check_constant(const char* result) {
  // Only buffers that some call has already shown can be told apart here; entries still null match
  // no real string.
  for (const char* buffer : buffers) FUZZ_CHECK(buffer != result);
}

// What a buffer held after the last call of this input that wrote it.
struct Kept {
  // False until a call of this input writes the buffer. The buffers are static and outlive an
  // input, while this record starts afresh with each Calls, so text left by an earlier input is
  // not held against this one.
  bool set = false;
  std::string text;

  // The text is copied, as result points into the very buffer that a later call may overwrite.
  void keep(const char* result) {
    set = true;
    text = result;
  }
  // The buffer still reads what it was last given.
  void check_unchanged(Buffer buffer) const {
    // The address is known whenever set is true, because callers run check_buffer on a result
    // before they keep it.
    if (set) FUZZ_CHECK_EQ_TEXT(std::string_view(buffers[buffer]), text);
  }
};

// --- Expected texts -------------------------------------------------------------

constexpr std::array<const char*, 12> NOTE_NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "H"};

// The remainder in C++ takes the sign of the dividend: -1 % 12 is -1 and gives "?", but -12 % 12
// is 0 and gives "C". So a negative note has a name only when it is a multiple of 12.
std::string expected_note_name(int note) {
  const int p = note % 12;
  return p < 0 ? "?" : NOTE_NAMES[static_cast<std::size_t>(p)];
}

// Bits 0 to 6 each add one piece in this order and higher bits are ignored: flags 5 gives "b9 #9
// ". Each piece keeps its trailing blank. With all seven bits set the text has 3+2+3+3+4+4+3 = 22
// characters, the limit used where tension strings are checked.
std::string expected_tensions(int flags) {
  constexpr std::array<const char*, 7> pieces = {"b9 ", "9 ", "#9 ", "11 ", "#11 ", "b13 ", "13 "};
  std::string text;
  for (std::size_t bit = 0; bit < pieces.size(); ++bit) {
    if ((static_cast<unsigned>(flags) >> bit & 1u) != 0) text += pieces[bit];
  }
  return text;
}

struct Lookup {
  std::span<const int> keys;  // the values with a name of their own
  const char* other;          // the result for every other value
  std::size_t longest;        // the longest result
};

// These key lists have gaps. A value missing from its list is expected to give the default text
// (or, for instrument modes, its number), so a name added to the library needs its key added here.
constexpr std::array<int, 4> MULTISOUND_KEYS = {0, 11, 16, 222};
constexpr std::array<int, 5> FX_KEYS = {1, 17, 28, 34, 38};
constexpr std::array<int, 8> INSTRUMENT_MODE_KEYS = {2, 3, 4, 6, 8, 9, 10, 11};

bool is_key(std::span<const int> keys, int value) {
  return std::find(keys.begin(), keys.end(), value) != keys.end();
}

// Keys 0..count - 1 of a dense table.
bool in_dense(int value, int count) {
  return value >= 0 && value < count;
}

// The text is compared only for values with no name. For a named one just the length and its being
// a constant are checked, so longest must cover the default text as well as the names.
void check_lookup(const char* result, bool named, const char* other, std::size_t longest) {
  checked_length(result, longest);
  check_constant(result);
  if (!named) FUZZ_CHECK_EQ_TEXT(std::string_view(result), other);
}

// --- The calls ------------------------------------------------------------------

class Calls {
 public:
  // One object serves all the calls of one input. It keeps a reference to the bytes, so the vector
  // must outlive it, and its single file carries its read position from one call to the next.
  explicit Calls(const std::vector<std::uint8_t>& input)
      : input_(input), file_(SongFile::from_bytes(input)) {}

  void run(FormatterOp op, const std::array<std::int16_t, OP_WORDS>& w);

 private:
  // Joins w[i] as the low half and w[i + 1] as the high half, so i + 1 must still be a valid
  // index. The halves go through uint16_t first: otherwise a low word of -1 would spread its sign
  // over the high half, where {-1, 0} must give 65535.
  static std::int32_t int_at(const std::array<std::int16_t, OP_WORDS>& w, std::size_t i) {
    const auto low = static_cast<std::uint16_t>(w[i]);
    const auto high = static_cast<std::uint16_t>(w[i + 1]);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) |
                                     static_cast<std::uint32_t>(high) << 16);
  }
  // Byte i of the input taken round and round; 0 for an empty input.
  std::uint8_t input_byte(std::size_t i) const {
    return input_.empty() ? 0 : input_[i % input_.size()];
  }

  void time(std::uint16_t ticks, int flag, const char* result);
  void program_code(std::int16_t code, const char* result);
  void send_levels(int x, int y, int s, const char* result);
  void event_line(const std::array<std::int16_t, OP_WORDS>& w);
  void track_setup(const std::array<std::int16_t, OP_WORDS>& w);
  void kbd_part(const std::array<std::int16_t, OP_WORDS>& w);
  void dump_memory(std::uint16_t count);
  void dump_file(std::uint16_t count, std::int32_t position);
  void name_field(std::int32_t position);
  void header_probe(int kind);
  void table_position(const std::array<std::int16_t, OP_WORDS>& w);

  // The printers call formatters of their own: what the buffers held before
  // is no longer known.
  void forget() { time_ = pan_ = instrument_mode_ = style_ = ex_ = Kept{}; }

  const std::vector<std::uint8_t>& input_;
  std::unique_ptr<SongFile> file_;
  // Records exist just for the buffers whose formatters sometimes return a constant instead. Such
  // a call must leave the buffer alone, and these records let that be checked.
  Kept time_;
  Kept pan_;
  Kept instrument_mode_;
  Kept style_;
  Kept ex_;
};

// Shared by the three time formatters, which use one buffer. A nonzero flag counts the quotient by
// 96 from 1, zero counts it from 0; the remainder is not shifted.
void Calls::time(std::uint16_t ticks, int flag, const char* result) {
  // 510 is a tie with either flag, 254 only with flag 0: with flag 1 it is 2 * 96 + 62 and reads
  // "3.62". A tie is a constant, so the time buffer must still hold its last text.
  if (ticks == 510 || (flag == 0 && ticks == 254)) {
    check_text(result, 3, "TIE");
    check_constant(result);
    time_.check_unchanged(TIME);
    return;
  }
  check_buffer(TIME, result);
  // 65535 ticks as a position: "683.63".
  check_text(result, 6, format("%d.%02d", ticks / 96 + (flag != 0 ? 1 : 0), ticks % 96));
  time_.keep(result);
}

void Calls::program_code(std::int16_t code, const char* result) {
  check_buffer(PROGRAM_CODE, result);
  FUZZ_CHECK(checked_length(result, 3) == 3);
  // Keeps bits 6, 8 and 9, which choose the letter; bit 7 plays no part. Code 74 (0x4A) leaves
  // 0x40, so 'B'; then 74 / 8 % 8 is 1 and 74 % 8 is 2, which gives "B23".
  const int bank = code & 0x340;
  const char first = bank == 0x000                    ? 'A'
                     : bank == 0x040                  ? 'B'
                     : bank == 0x100                  ? 'C'
                     : bank == 0x140 || bank == 0x200 ? 'D'
                                                      : '?';
  FUZZ_CHECK(result[0] == first);
  // The second character is the digit when bit 9 is clear and 'r' when bit 9 is the only bank bit
  // set. For the other codes with bit 9, whose letter is '?', it is left unchecked.
  if ((code & 0x200) == 0) FUZZ_CHECK(result[1] == static_cast<char>('1' + code / 8 % 8));
  if (bank == 0x200) FUZZ_CHECK(result[1] == 'r');
  // A negative code has a remainder from -7 to 0, so this character can fall below '1', down to
  // '*'. It never reaches NUL, which is why the length of 3 holds for every code.
  FUZZ_CHECK(result[2] == static_cast<char>('1' + code % 8));
}

void Calls::send_levels(int x, int y, int s, const char* result) {
  check_buffer(SEND_LEVELS, result);
  FUZZ_CHECK(checked_length(result, 8) == 8);
  // Only the low four bits count, and values from 10 to 15 run on past '9' in the character set
  // rather than turning into letters: 10 gives ':'.
  const auto digit = [](int value) { return static_cast<char>('0' + (value & 15)); };
  // A nonzero s swaps the two levels: x 3 and y 10 read "C=3  D=:" with s 0 and "C=:  D=3" with s
  // 1.
  const char c = s == 0 ? digit(x) : digit(y);
  const char d = s == 0 ? digit(y) : digit(x);
  FUZZ_CHECK_EQ_TEXT(std::string_view(result), (std::string{'C', '=', c, ' ', ' ', 'D', '=', d}));
}

// The line of an event as the listing's printf formats write it from the
// formatters' results, each result used before the next formatter call.
std::string printf_line(const SequenceEvent& event) {
  // Both words are low byte first. The position is nine bits, byte 0 and the lowest bit of byte 1,
  // so the kind of an event starts at bit 1 of that byte.
  const std::uint8_t* b = event.bytes.data();
  const auto word0 = static_cast<unsigned>(b[0] | b[1] << 8);
  const auto word1 = static_cast<unsigned>(b[2] | b[3] << 8);
  const auto position = static_cast<std::uint16_t>(word0 & 0x1FF);
  if ((b[1] & 0x80) != 0) {
    // The lowest bit of byte 3 is the ninth bit of the length, so the note number is the seven
    // bits above it. In the same way the mask 0x7E drops the note flag and the position bit from
    // byte 1, which leaves even values from 0 to 126 after the V.
    const auto note = static_cast<std::int16_t>(b[3] >> 1);
    std::string line = format("  %5s %-3s  V%03d", position_string(position),
                              note_name_octave(note, -1), b[1] & 0x7E);
    // The length goes into a second format call because length_string and position_string write
    // the same buffer: in one call, both fields would show whichever text was written last.
    return line + format("  %s\n", length_string(static_cast<std::uint16_t>(word1 & 0x1FF)));
  }
  // Read as a signed 16-bit value, so 0xFFFF prints as -1 in the AFTT and END TRACK lines.
  const int word1_signed = static_cast<std::int16_t>(word1);
  switch (b[1] >> 1 & 0x7F) {
    case 8: {
      // The value is centred on 0x2000: bytes 3 and 2 of 64 and 0 make 8192 and print 0, while two
      // zeros become 0xE000 and print -8192. Full bytes reach 32895, beyond a signed 16-bit value;
      // from 32768 up the comparison sees a negative number and takes the second branch.
      const auto raw = static_cast<std::uint16_t>(b[3] * 128 + b[2]);
      const auto bend = static_cast<std::int16_t>(
          static_cast<std::int16_t>(raw) >= 0x2000 ? raw & 0x1FFF : raw | 0xE000);
      return format("  %5s BEND %d\n", position_string(position), int{bend});
    }
    case 16:
      return format("  %5s AFTT %03d\n", position_string(position), word1_signed);
    case 24:
      return format("  %5s PROGRAM %s\n", position_string(position),
                    program_code_name(static_cast<std::int16_t>(word1_signed)));
    case 32:
      // Controller 107 has a line of its own with no position; its value is offset by 30, so 90
      // prints "TEMPO 120".
      if (b[2] == 107) return format("TEMPO %03d\n", b[3] + 30);
      return format("  %5s CTRL %03d %03d\n", position_string(position), b[2], b[3]);
    case 48: {
      // The mask takes ten bits, but bit 9 is the lowest bit of the kind, which is 0 for 48, so
      // the bars printed run from 1 to 512. Byte 3 holds the meter in its low six bits and the
      // pattern flags in the top two.
      std::string line = format("BAR %d %s", static_cast<int>(word0 & 0x3FF) + 1,
                                meter_string(static_cast<std::int16_t>(b[3] & 0x3F)));
      // Flags of 0 mean no pattern, and 3 adds the "(H)". For example, byte 2 = 5 and byte 3 =
      // 0xD3 give flags 3 and meter code 19, so the line ends "4/4  ===PAT05(H)===".
      if (b[3] >> 6 != 0) line += format("  ===PAT%02d%s===", b[2], b[3] >> 6 == 3 ? "(H)" : "");
      return line + "\n";
    }
    case 56:
      return format("END TRACK %d\n", word1_signed);
    // An unrecognised event has no line; event_line expects a length of 0 for the same kinds, so a
    // kind added here must be added to its list too.
    default:
      return "";
  }
}

void Calls::event_line(const std::array<std::int16_t, OP_WORDS>& w) {
  const auto w0 = static_cast<std::uint16_t>(w[0]);
  const auto w1 = static_cast<std::uint16_t>(w[1]);
  // Every pair of words is an event, so recognised and unrecognised kinds both occur. The words
  // are split low byte first, as the events are laid out.
  const SequenceEvent event{
      {static_cast<std::uint8_t>(w0 & 0xFF), static_cast<std::uint8_t>(w0 >> 8),
       static_cast<std::uint8_t>(w1 & 0xFF), static_cast<std::uint8_t>(w1 >> 8)}};
  const bool note = (event.bytes[1] & 0x80) != 0;
  const int kind = event.bytes[1] >> 1 & 0x7F;
  // A note has bit 7 of byte 1 set, so its kind comes out as 64 or more and cannot match a number
  // in this list; it has to be let in by its flag.
  const bool listed =
      note || kind == 8 || kind == 16 || kind == 24 || kind == 32 || kind == 48 || kind == 56;

  std::array<char, EVENT_LINE_SIZE> line{};
  const EventLine formatted = format_event(event, line);
  FUZZ_CHECK(formatted.kind == (!listed               ? EventLineKind::unrecognised
                                : !note && kind == 56 ? EventLineKind::end_of_track
                                                      : EventLineKind::event));
  if (!listed) {
    FUZZ_CHECK(formatted.length == 0);
  } else {
    FUZZ_CHECK(formatted.length > 0 && formatted.length < EVENT_LINE_SIZE);
    const std::string_view text(line.data(), formatted.length);
    // The first line break must be the last character, so an event gives exactly one line. The
    // length is trusted only after the check above has bounded it by the array.
    FUZZ_CHECK(text.find('\n') == formatted.length - 1);
    FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  }
  const std::string_view expected(line.data(), formatted.length);
  FUZZ_CHECK_EQ_TEXT(std::string(expected), printf_line(event));

  std::string printed;
  OutputSink out(printed);
  FUZZ_CHECK(print_event(out, event) == formatted.kind);
  FUZZ_CHECK_EQ_TEXT(printed, expected);
  // Emptied so that the second comparison sees only what the printer called directly for this
  // class of event writes. Both routes must give the text and kind that format_event gave.
  printed.clear();
  const EventLineKind by_class =
      note ? print_note_event(out, event) : print_other_event(out, event);
  FUZZ_CHECK(by_class == formatted.kind);
  FUZZ_CHECK_EQ_TEXT(printed, expected);
}

void Calls::track_setup(const std::array<std::int16_t, OP_WORDS>& w) {
  std::array<std::uint8_t, SETUP_SIZE> bytes{};
  // The setup bytes come from the words from w[0] on, low byte first; the track index is word 6
  // and may be negative.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto word = static_cast<std::uint16_t>(w[i / 2]);
    bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? word & 0xFF : word >> 8);
  }
  const int j = w[6];
  std::string printed;
  OutputSink out(printed);
  list_track_setup(out, j, TrackSetup(bytes));

  // The lines as the listing's printf formats write them; the four strings
  // of the program line live in buffers of their own.
  const std::uint8_t* b = bytes.data();
  std::string expected = format("TRACK %d\n", j + 1);
  // Byte 10 is used twice, as the second argument of setup_program_name here and as the ctrlfilter
  // number below. Byte 11 is also printed twice: counted from 1 on this line and as stored on the
  // last.
  expected += format("Program:%s  Volume:%d Pan:%s CD SendLevel:%s Channel:%d\n",
                     setup_program_name(b[0], b[10]), b[1], pan_string(b[4]),
                     send_levels_string(b[5], 0), b[11] + 1);
  expected += format("ctrlfilter:%d Transpose:%d Detune:%d\n", b[10],
                     static_cast<std::int8_t>(b[2]), static_cast<std::int8_t>(b[3]));
  // The two keys need two format calls, since note_name_octave writes both names into one buffer.
  // The lower end comes from byte 7 and the upper from byte 6.
  expected +=
      format("Channel:%d Velocity:%d-%d Keys:%s-", b[11], b[9], b[8], note_name_octave(b[7], -1));
  expected += format("%s\n", note_name_octave(b[6], -1));
  FUZZ_CHECK_EQ_TEXT(printed, expected);
  FUZZ_CHECK(printed.find('\0') == std::string::npos);
}

void Calls::kbd_part(const std::array<std::int16_t, OP_WORDS>& w) {
  const std::int32_t index = int_at(w, 0);
  const auto program = static_cast<std::uint16_t>(w[2]);
  const std::array<std::uint8_t, KBD_PART_SIZE> bytes = {
      static_cast<std::uint8_t>(program & 0xFF), static_cast<std::uint8_t>(program >> 8),
      static_cast<std::uint8_t>(static_cast<std::uint16_t>(w[3]) & 0xFF)};
  std::string printed;
  OutputSink out(printed);
  print_kbd_part(out, index, KbdPart(bytes));
  const std::string name = program_code_name(static_cast<std::int16_t>(program));
  // The index is widened before 1 is added, so the largest 32-bit value prints as 2147483648
  // instead of overflowing. The octave byte is signed: 0xFF prints as 0.
  FUZZ_CHECK_EQ_TEXT(
      printed, format("KBD%lld   Program: %s  Octave: %d\n", static_cast<long long>(index) + 1,
                      name.c_str(), static_cast<std::int8_t>(bytes[2]) + 1));
}

void Calls::dump_memory(std::uint16_t count) {
  // The bytes: the input over and over, or zeros for an empty input.
  dump_bytes.assign(count, 0);
  // The step is the input's size, so an empty input must be kept out or the loop would never
  // advance. The last copy is cut to what is left of count.
  for (std::size_t at = 0; at < count && !input_.empty(); at += input_.size()) {
    std::memcpy(dump_bytes.data() + at, input_.data(), std::min(input_.size(), count - at));
  }
  dump_printed.clear();
  OutputSink out(dump_printed);
  hex_dump_memory(out, dump_bytes.data(), count);
  // Three characters for each byte, two digits and a blank, with no positions or line breaks,
  // unlike the file dump.
  dump_expected.resize(std::size_t{count} * 3);
  char* text = dump_expected.data();
  for (const std::uint8_t byte : dump_bytes) {
    text = put_hex(text, byte);
    *text++ = ' ';
  }
  FUZZ_CHECK_EQ_TEXT(dump_printed, dump_expected);
}

void Calls::dump_file(std::uint16_t count, std::int32_t position) {
  file_->seek(position);
  // The expected text starts from the position the file reports after the seek, not from the
  // argument.
  std::int64_t at = file_->position();
  const auto size = static_cast<std::int64_t>(input_.size());
  dump_printed.clear();
  OutputSink out(dump_printed);
  hex_dump_file(out, *file_, count);
  // Each line: the position ("%04X", up to 8 digits) and a colon, a blank and
  // two digits for each byte, a line break after the sixteenth.
  dump_expected.resize((std::size_t{count} + 15) / 16 * (9 + 16 * 3 + 1));
  // Sized above at 58 characters a line: up to 8 digits, the colon, 48 for the bytes and a line
  // break. The surplus is cut off once the text is written.
  char* const start = dump_expected.data();
  char* text = start;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 16 == 0) {
      // The position is that of the next byte to read, which stops at the end of the file. With 10
      // bytes read from 0 and a count of 40, the lines begin "0000:", "000A:" and "000A:".
      text = put_hex_position(text, static_cast<std::uint32_t>(at & 0xFFFFFFFF));
      *text++ = ':';
    }
    // A byte outside the file shows as FF and does not move the position.
    std::uint8_t byte = 0xFF;
    if (at >= 0 && at < size) byte = input_[static_cast<std::size_t>(at++)];
    *text++ = ' ';
    text = put_hex(text, byte);
    // A line break follows full lines only, so a count that is not a multiple of 16 ends without
    // one.
    if (i % 16 == 15) *text++ = '\n';
  }
  // Drops the unused room: a count of 20 with four-digit positions reserves 116 characters and
  // uses 54 + 17 = 71.
  dump_expected.resize(static_cast<std::size_t>(text - start));
  FUZZ_CHECK_EQ_TEXT(dump_printed, dump_expected);
  FUZZ_CHECK(file_->position() == at);
}

void Calls::name_field(std::int32_t position) {
  file_->seek(position);
  const std::int64_t at = file_->position();
  const auto size = static_cast<std::int64_t>(input_.size());
  // The bytes still to be had, at most ten. With a file of 14 bytes read from 8, six arrive: the
  // result is cut_short, the NUL stands at index 6 and the position ends at 14.
  const auto arrived =
      at < size ? static_cast<std::size_t>(std::min<std::int64_t>(10, size - at)) : std::size_t{0};
  std::array<char, NAME_BUFFER_SIZE> name;
  // Filled with something other than NUL, so that the terminator found below must have been
  // written by the call.
  name.fill('x');
  FUZZ_CHECK(read_name_field(*file_, name) ==
             (arrived == 10 ? NameFieldFault::none : NameFieldFault::cut_short));
  FUZZ_CHECK(name[arrived] == '\0');
  // With no bytes arrived the position may lie beyond the input, so the pointer into it is not
  // even formed.
  FUZZ_CHECK(arrived == 0 ||
             std::memcmp(name.data(), input_.data() + static_cast<std::size_t>(at), arrived) == 0);
  FUZZ_CHECK(file_->position() == at + static_cast<std::int64_t>(arrived));
}

void Calls::header_probe(int kind) {
  constexpr std::array<std::size_t, 3> sizes = {16, 32, 88};
  // The remainder of a negative kind is negative, so 3 is added before the second remainder: -1
  // gives 2, which picks 88. Every kind thus picks one of the three sizes.
  const std::size_t n = sizes[static_cast<std::size_t>(kind % 3 + 3) % 3];
  std::array<std::uint8_t, 88> buffer{};
  SongFileFault result = SongFileFault::none;
  if (n == 16) {
    SongFileHeader header;
    result = probe_header(file_.get(), header);
  } else if (n == 32) {
    result = probe_header_32(file_.get(), std::span<std::uint8_t, 32>(buffer.data(), 32));
  } else {
    result = probe_header_88(file_.get(), buffer);
  }
  // A file shorter than the header asked for is refused even when its first four bytes match.
  // Testing the size first also keeps memcmp within the input.
  const bool expected = input_.size() >= n && std::memcmp(input_.data(), "KORG", 4) == 0;
  FUZZ_CHECK(result == (expected ? SongFileFault::none : SongFileFault::not_a_song_file));
  // The position expected does not depend on earlier calls, so each probe must read from the start
  // of the file, and a refused one must still have read as far as it could.
  FUZZ_CHECK(file_->position() == static_cast<std::int64_t>(std::min(n, input_.size())));
}

void Calls::table_position(const std::array<std::int16_t, OP_WORDS>& w) {
  StreamOffsetTable table;
  const auto from = static_cast<std::uint16_t>(w[0]);
  // The table is arbitrary bytes, so its entries may go down as well as up; the functions checked
  // here must cope with either.
  for (std::size_t i = 0; i < table.bytes.size(); ++i) table.bytes[i] = input_byte(from + i);
  const auto entry = [&](int s) {
    const auto at = static_cast<std::size_t>(s) * 2;
    return static_cast<std::int64_t>(table.bytes[at] | table.bytes[at + 1] << 8);
  };
  // Taken as unsigned so that the remainder is never negative and s is a valid entry.
  const int s = static_cast<std::uint16_t>(w[1]) % STREAM_ENTRY_COUNT;
  const std::int32_t data_start = int_at(w, 2);
  // Worked out in 64 bits and then cut to the low 32, so a position that does not fit is expected
  // to wrap around. With entries 10 and 25 the result is data_start + 16 * 15, that is data_start
  // + 240.
  const std::int64_t wide = std::int64_t{data_start} - 16 * entry(0) + 16 * entry(s);
  FUZZ_CHECK(stream_position(table, s, data_start) ==
             static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xFFFFFFFF)));
  // The test needs entry s + 1, so an s beyond the slots is left out.
  if (s < STREAM_SLOT_COUNT) FUZZ_CHECK(stream_is_empty(table, s) == (entry(s) == entry(s + 1)));
  const int k = s % SONG_COUNT;
  // A song has 17 slots in a row, and only the entry at its start and the one just after its end
  // are compared: entries that differ in between do not make it count as used.
  FUZZ_CHECK(song_is_empty(table, k) == (entry(17 * k) == entry(17 * k + 17)));
}

void Calls::run(FormatterOp op, const std::array<std::int16_t, OP_WORDS>& w) {
  const std::int16_t a = w[0];
  const std::int16_t b = w[1];
  const auto tag = static_cast<std::uint16_t>(w[FULL_DUMP_TAG_WORD]);
  switch (op) {
    case FormatterOp::note_letter: {
      const int p = a % 12;
      // The letter is that of the natural note, so 1 (C#) gives 'C'. The negative test guards the
      // index into the string.
      FUZZ_CHECK(note_letter(a) == (p < 0 ? '?' : "CCDDEFFGGAAH"[p]));
      break;
    }
    case FormatterOp::is_sharp: {
      const int p = a % 12;
      // The five values are the remainders whose names carry a '#'; a negative remainder is never
      // sharp.
      FUZZ_CHECK(is_sharp(a) == (p == 1 || p == 3 || p == 6 || p == 8 || p == 10 ? 1 : 0));
      break;
    }
    case FormatterOp::note_name: {
      const char* result = note_name(a);
      check_buffer(NOTE, result);
      check_text(result, 2, expected_note_name(a));
      break;
    }
    case FormatterOp::note_name_octave: {
      const char* result = note_name_octave(a, b);
      // The octave is a / 12 + b in plain int, rounded toward zero: 61 with b = -1 gives "C#4".
      check_buffer(NOTE_OCTAVE, result);
      // "C#-32768": a two-character name and the lowest octave.
      check_text(result, 8, expected_note_name(a) + std::to_string(a / 12 + b));
      // The note name buffer is rewritten on the way.
      if (buffers[NOTE] != nullptr) check_text(buffers[NOTE], 2, expected_note_name(a));
      break;
    }
    case FormatterOp::time_string: {
      const int flag = int_at(w, 1);
      time(static_cast<std::uint16_t>(a), flag, time_string(static_cast<std::uint16_t>(a), flag));
      break;
    }
    case FormatterOp::position_string:
      // Must agree with time_string for a nonzero flag, so 254 is an ordinary position here but a
      // tie as a length.
      time(static_cast<std::uint16_t>(a), 1, position_string(static_cast<std::uint16_t>(a)));
      break;
    case FormatterOp::length_string:
      time(static_cast<std::uint16_t>(a), 0, length_string(static_cast<std::uint16_t>(a)));
      break;
    case FormatterOp::meter_string: {
      const char* result = meter_string(a);
      check_buffer(METER, result);
      // Codes outside the three ranges, 25 to 31 among them, keep this text. Within a range the
      // code counts up from 1: 19 is "4/4" and 37 is "6/8".
      std::string expected = "?/?";
      if (a >= 16 && a <= 24) expected = format("%d/4", a - 15);
      if (a >= 32 && a <= 47) expected = format("%d/8", a - 31);
      if (a >= 48 && a <= 63) expected = format("%d/16", a - 47);
      check_text(result, 7, expected);
      break;
    }
    case FormatterOp::program_code_name:
      program_code(a, program_code_name(a));
      break;
    case FormatterOp::setup_program_name: {
      const int p = int_at(w, 0);
      const int f = int_at(w, 2);
      const char* result = setup_program_name(p, f);
      check_buffer(SETUP_PROGRAM, result);
      FUZZ_CHECK(checked_length(result, 3) == 3);
      // Only the low byte of p matters, and bit 7 of f chooses between the two sets of prefixes.
      // Byte 130 with the bit set starts with "Dr" and has one digit after it; with the bit clear
      // it starts with "D" and has two.
      const int byte = p & 0xFF;
      std::string prefix;
      if ((f & 0x80) != 0) {
        prefix = byte < 64 ? "A" : byte < 128 ? "B" : byte < 134 ? "Dr" : "C";
      } else {
        prefix = byte == 64 || byte == 65 ? "Dr" : "D";
      }
      FUZZ_CHECK(std::string_view(result).starts_with(prefix));
      for (std::size_t i = prefix.size(); i < 3; ++i)
        FUZZ_CHECK(result[i] >= '1' && result[i] <= '8');
      break;
    }
    case FormatterOp::pan_string: {
      const int v = int_at(w, 0);
      const char* result = pan_string(v);
      const std::size_t longest = PAN_BUFFER_SIZE - 1;
      // These values have constant texts; all others are written to the buffer as a distance from
      // 15: 0 is "L15", 16 is "R01" and 32 is "R17".
      if (v == 15 || v == 31 || v == 255 || v < 0) {
        check_text(result, longest, v == 15 ? "CNT" : v == 31 ? "PRG" : v == 255 ? "OFF" : "???");
        check_constant(result);
        pan_.check_unchanged(PAN);
      } else {
        check_buffer(PAN, result);
        check_text(result, longest, v < 15 ? format("L%02d", 15 - v) : format("R%02d", v - 15));
        pan_.keep(result);
      }
      break;
    }
    case FormatterOp::send_levels_string: {
      const int value = int_at(w, 0);
      const int s = int_at(w, 2);
      // A value beyond one byte, or a negative one, needs no special case: the expected digits
      // keep four bits of each half.
      send_levels(value >> 4, value & 15, s, send_levels_string(value, s));
      break;
    }
    case FormatterOp::send_levels_from_nibbles: {
      const int x = int_at(w, 0);
      const int y = int_at(w, 2);
      const int s = int_at(w, 4);
      send_levels(x, y, s, send_levels_from_nibbles(x, y, s));
      break;
    }
    case FormatterOp::multisound_name:
      check_lookup(multisound_name(a), is_key(MULTISOUND_KEYS, a), "Multi???", 10);
      break;
    case FormatterOp::fx_name:
      check_lookup(fx_name(a), is_key(FX_KEYS, a), "FX???", 14);
      break;
    case FormatterOp::mod_source_name:
      check_lookup(mod_source_name(a), in_dense(a, 7), "MOD???", 6);
      break;
    case FormatterOp::wave_name:
      check_lookup(wave_name(a), in_dense(a, 4), "WAVE???", 8);
      break;
    case FormatterOp::accomp_track_name:
      check_lookup(accomp_track_name(a), in_dense(a, 6), "Tr??", 4);
      break;
    case FormatterOp::track_name:
      // Tracks 3 to 7 lie inside the table's range but have no name of their own, so they give the
      // default.
      check_lookup(track_name(a), in_dense(a, 17) && !(a >= 3 && a <= 7), "??? TRACK", 13);
      break;
    case FormatterOp::keyboard_mode_name:
      check_lookup(keyboard_mode_name(a), in_dense(a, 4), "???", 8);
      break;
    case FormatterOp::scan_mode_name:
      check_lookup(scan_mode_name(a), in_dense(a, 4), "scan???", 7);
      break;
    case FormatterOp::style_element_name:
      check_lookup(style_element_name(a), in_dense(a, 10), "styelement???", 13);
      break;
    case FormatterOp::instrument_mode_name: {
      const char* result = instrument_mode_name(a);
      if (is_key(INSTRUMENT_MODE_KEYS, a)) {
        // The empty default is never compared, because named is true.
        check_lookup(result, true, "", 16);
        instrument_mode_.check_unchanged(INSTRUMENT_MODE);
      } else {
        check_buffer(INSTRUMENT_MODE, result);
        check_text(result, 6, std::to_string(a));
        instrument_mode_.keep(result);
      }
      break;
    }
    case FormatterOp::mode_name: {
      constexpr std::array<const char*, 4> names = {"OFF", "LOW", "HIGH", "ALL"};
      // A nonzero b selects bits 4 and 5 instead of 0 and 1: 0x20 gives "HIGH" with b 1 and "OFF"
      // with b 0.
      const unsigned field = (static_cast<std::uint16_t>(a) >> (b != 0 ? 4 : 0)) & 3u;
      check_text(mode_name(a, b), 4, names[field]);
      break;
    }
    case FormatterOp::int_ext_name: {
      constexpr std::array<const char*, 4> names = {"OFF", "INT", "EXT", "BOTH"};
      const auto bits = static_cast<std::uint16_t>(a);
      // Bit 2 overrides the lower two: 2 is "EXT", 6 is "MUTE".
      check_text(int_ext_name(a), 4, (bits & 4u) != 0 ? "MUTE" : names[bits & 3u]);
      break;
    }
    case FormatterOp::low_high_name:
      check_text(low_high_name(a), 4, (a & 0x80) != 0 ? "Low" : "High");
      break;
    case FormatterOp::on_off_string:
      // Both texts are padded to one width, so the length is checked to be exact.
      FUZZ_CHECK(checked_length(on_off_string(a), 3) == 3);
      check_text(on_off_string(a), 3, a != 0 ? "ON " : "OFF");
      break;
    case FormatterOp::sync_off_string:
      FUZZ_CHECK(checked_length(sync_off_string(a), 4) == 4);
      check_text(sync_off_string(a), 4, a != 0 ? "SYNC" : "OFF ");
      break;
    case FormatterOp::sign_char: {
      // A bit outside 0 to 7 reads as clear, which also avoids a shift by a negative or too large
      // amount. So for b from 4 to 7 the sign bit is always clear, and from -4 to -1 the enable
      // bit is.
      const auto bit_set = [&](int bit) { return bit >= 0 && bit <= 7 && (a >> bit & 1) != 0; };
      const bool enable = bit_set(b);
      const bool sign = bit_set(b + 4);
      FUZZ_CHECK(sign_char(a, b) == (enable ? (sign ? '-' : '+') : (sign ? '?' : '0')));
      break;
    }
    case FormatterOp::ex_name: {
      const char* result = ex_name(a);
      if (a >= 1 && a <= 6) {
        check_buffer(EX, result);
        check_text(result, 3, format("EX%d", int{a}));
        ex_.keep(result);
      } else {
        check_text(result, 3, a == 0 ? "---" : a == 7 ? "SLF" : "???");
        check_constant(result);
        ex_.check_unchanged(EX);
      }
      break;
    }
    case FormatterOp::style_code_name: {
      const char* result = style_code_name(a);
      if (a >= 104) {
        check_text(result, 7, "style??");
        check_constant(result);
        style_.check_unchanged(STYLE);
        break;
      }
      if (a < 0) {
        // Below the style numbers: a code or the constant, either way a string.
        checked_length(result, 7);
        break;
      }
      check_buffer(STYLE, result);
      std::string expected;
      // The ranges are 48 P codes, 4 U, 4 C and 48 D, which end at 103. For example, 19 is "P34",
      // 49 is "U2" and 59 is "D14".
      if (a < 48) {
        expected = {'P', static_cast<char>('1' + a / 8), static_cast<char>('1' + a % 8)};
      } else if (a < 52) {
        expected = {'U', static_cast<char>('1' + a - 48)};
      } else if (a < 56) {
        expected = {'C', static_cast<char>('1' + a - 52)};
      } else {
        expected = {'D', static_cast<char>('1' + (a - 56) / 8),
                    static_cast<char>('1' + (a - 56) % 8)};
      }
      check_text(result, 3, expected);
      style_.keep(result);
      break;
    }
    case FormatterOp::digit_pair_string: {
      // The characters wrap to 8 bits, so one of them can be a NUL.
      const char* result = digit_pair_string(a);
      check_buffer(DIGIT_PAIR, result);
      // The characters are compared one by one, not as text: for 1656, '1' + 207 is 256, which
      // wraps to NUL and would end the string at once.
      FUZZ_CHECK(result[0] == static_cast<char>('1' + a / 8));
      FUZZ_CHECK(result[1] == static_cast<char>('1' + a % 8));
      FUZZ_CHECK(result[2] == '\0');
      break;
    }
    case FormatterOp::program_bytes_name: {
      const char* result = program_bytes_name(a, b);
      // Copied before program_code_name is called, since that call rewrites the buffer result
      // points to.
      const std::string text = result;
      // The sum is taken modulo 65536 and a is not cut to a byte, so 258 with b = 1 makes 514
      // (0x202). Unsigned arithmetic keeps negative arguments well defined.
      const auto code = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(static_cast<unsigned>(b) * 256u + static_cast<unsigned>(a)));
      const char* direct = program_code_name(code);
      program_code(code, direct);
      FUZZ_CHECK(result == direct);
      FUZZ_CHECK_EQ_TEXT(text, std::string(direct));
      break;
    }
    case FormatterOp::chord_type_name:
      check_lookup(chord_type_name(a), in_dense(a, 21), "Chord???", 8);
      break;
    case FormatterOp::tension_string: {
      const char* result = tension_string(a);
      check_buffer(TENSION, result);
      check_text(result, 22, expected_tensions(a));
      break;
    }
    case FormatterOp::chord_string: {
      const std::int16_t c = w[2];
      const std::int16_t d = w[3];
      const std::string type = chord_type_name(a);
      const char* result = chord_string(a, b, c, d);
      check_buffer(CHORD, result);
      // The name of d comes first and that of c after the slash. The longest text is 2 + 1 + 8 + 1
      // + 22 + 2 + 2 = 38 characters; with no tensions two blanks stand before the slash.
      check_text(result, 38,
                 expected_note_name(d) + " " + type + " " + expected_tensions(b) + " /" +
                     expected_note_name(c));
      // On the way it rewrites the tension list and the note name buffers.
      if (buffers[TENSION] != nullptr) check_text(buffers[TENSION], 22, expected_tensions(b));
      // The name of c must be the last one written to the note buffer.
      if (buffers[NOTE] != nullptr) check_text(buffers[NOTE], 2, expected_note_name(c));
      break;
    }
    case FormatterOp::event_line:
      event_line(w);
      forget();
      break;
    case FormatterOp::list_track_setup:
      track_setup(w);
      forget();
      break;
    case FormatterOp::print_kbd_part:
      kbd_part(w);
      forget();
      break;
    case FormatterOp::hex_dump_memory:
      dump_memory(dump_count(static_cast<std::uint16_t>(a), tag));
      break;
    case FormatterOp::hex_dump_file:
      dump_file(dump_count(static_cast<std::uint16_t>(a), tag), int_at(w, 1));
      break;
    case FormatterOp::read_name_field:
      name_field(int_at(w, 0));
      break;
    case FormatterOp::probe_header:
      header_probe(a);
      break;
    case FormatterOp::stream_position:
      table_position(w);
      break;
    // Not reached from the entry point, which takes the operation modulo this value.
    case FormatterOp::count:
      break;
  }
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sngdump::fuzz;
  const std::vector<std::uint8_t> input(data, data + size);
  // The same bytes serve as the list of calls and as the contents that the dumps, probes and table
  // reads work on.
  Calls calls(input);
  for (std::size_t at = 0; at < size; at += OP_RECORD_SIZE) {
    // The remainder makes every byte a valid operation. It also means that adding an operation
    // changes which call a stored input's bytes select.
    const auto op = static_cast<FormatterOp>(data[at] % static_cast<unsigned>(FormatterOp::count));
    std::array<std::int16_t, OP_WORDS> words{};
    for (std::size_t i = 0; i < OP_WORDS; ++i) {
      const std::size_t low = at + 1 + 2 * i;
      // Bytes past the end read as 0, so a last record cut short still makes a complete call.
      const unsigned lo = low < size ? data[low] : 0u;
      const unsigned hi = low + 1 < size ? data[low + 1] : 0u;
      words[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    }
    calls.run(op, words);
  }
  return 0;
}
