/*
 * Names an imported song from the first source that has a name: the one given, the first track,
 * the file name's stem, then a fixed word. The later pieces of a split song get that name with a
 * number after it.
 */
#include <sngdump/import/imported_song_name.h>

#include <algorithm>

#include <sngdump/io/file_name.h>
#include <sngdump/songfile/midi_conventions.h>

namespace sngdump {

namespace {

constexpr char BLANK = ' ';
constexpr char STANDARD_INPUT[] = "-";
constexpr char STANDARD_INPUT_NAME[] = "MIDI";
constexpr char PIECE_MARK = '#';

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

SongName imported_song_name(const std::optional<std::string>& given,
                            const MidiTrackInfo* first_track, std::string_view file_name) {
  // A given name wins even when it is empty or blank.
  if (given) return song_name_of(bytes_of(*given));
  if (first_track != nullptr && first_track->has_name &&
      std::any_of(first_track->name.begin(), first_track->name.end(),
                  [](std::uint8_t b) { return b != BLANK; })) {
    return song_name_of(first_track->name);
  }
  if (file_name == STANDARD_INPUT) return song_name_of(bytes_of(STANDARD_INPUT_NAME));
  const std::string_view stem = file_stem(file_name);
  return song_name_of(bytes_of(stem.empty() ? std::string_view(STANDARD_INPUT_NAME) : stem));
}

StoredName piece_name(const StoredName& name, std::size_t piece) {
  if (piece == 0) return name;
  // Trailing blanks are dropped so that the mark follows the last visible character.
  std::size_t length = name.size();
  while (length > 0 && name[length - 1] == BLANK) --length;
  const std::string mark = PIECE_MARK + std::to_string(piece + 1);
  // The name gives way to the mark: with a size of 16, "#10" leaves at most 13 bytes. The inner
  // min keeps the unsigned subtraction from wrapping.
  length = std::min(length, name.size() - std::min(mark.size(), name.size()));
  std::string text(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
  text += mark;
  return song_name_of(bytes_of(text)).bytes;
}

}  // namespace sngdump
