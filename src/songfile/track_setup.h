// The 12-byte track setup record: how one track of a song sounds and which
// keys and velocities it answers to.
//
// Every song record holds sixteen setups, one per track slot 0..15, one byte
// per field. A TrackSetup is a read-only view over those bytes where they lie
// in the record; each field is taken by its byte position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sngdump/songfile/layout.h>

namespace sngdump {

// Bit 7 of ctrlfilter chooses how the program byte names a program.
inline constexpr std::uint8_t CTRLFILTER_PROGRAM_BANK_BIT = 0x80;

class TrackSetup {
 public:
  // Byte positions of the fields within the 12 setup bytes.
  static constexpr std::size_t PROGRAM = 0;
  static constexpr std::size_t VOLUME = 1;
  static constexpr std::size_t TRANSPOSE = 2;
  static constexpr std::size_t DETUNE = 3;
  static constexpr std::size_t PAN = 4;
  static constexpr std::size_t SEND_LEVELS = 5;  // high nibble C, low nibble D
  static constexpr std::size_t TOP_KEY = 6;
  static constexpr std::size_t BOTTOM_KEY = 7;
  static constexpr std::size_t TOP_VELOCITY = 8;
  static constexpr std::size_t BOTTOM_VELOCITY = 9;
  static constexpr std::size_t CTRLFILTER = 10;
  static constexpr std::size_t CHANNEL = 11;
  static_assert(CHANNEL + 1 == SETUP_SIZE);

  // Views the 12 setup bytes; they must outlive the view.
  constexpr explicit TrackSetup(std::span<const std::uint8_t, SETUP_SIZE> bytes) : bytes_(bytes) {}

  // The 12 bytes the view was made over.
  constexpr std::span<const std::uint8_t, SETUP_SIZE> bytes() const { return bytes_; }

  // Program byte; read together with bit 7 of ctrlfilter to name the program.
  constexpr std::uint8_t program() const { return bytes_[PROGRAM]; }
  // Track volume.
  constexpr std::uint8_t volume() const { return bytes_[VOLUME]; }
  // Transposition, a signed byte (0xFE is -2).
  constexpr std::int8_t transpose() const { return static_cast<std::int8_t>(bytes_[TRANSPOSE]); }
  // Detune, a signed byte (0x80 is -128).
  constexpr std::int8_t detune() const { return static_cast<std::int8_t>(bytes_[DETUNE]); }
  // Pan byte: 0..14 left, 15 centre, 16..30 right, 31 program, 255 off.
  constexpr std::uint8_t pan() const { return bytes_[PAN]; }
  // Both effect send levels as stored: C in the high nibble, D in the low one.
  constexpr std::uint8_t send_levels() const { return bytes_[SEND_LEVELS]; }
  // Send level C, 0..15, from the high nibble.
  constexpr std::uint8_t send_level_c() const {
    return static_cast<std::uint8_t>(send_levels() >> 4);
  }
  // Send level D, 0..15, from the low nibble.
  constexpr std::uint8_t send_level_d() const {
    return static_cast<std::uint8_t>(send_levels() & 0x0Fu);
  }
  // Highest note number the track answers to.
  constexpr std::uint8_t top_key() const { return bytes_[TOP_KEY]; }
  // Lowest note number the track answers to.
  constexpr std::uint8_t bottom_key() const { return bytes_[BOTTOM_KEY]; }
  // Highest velocity the track answers to.
  constexpr std::uint8_t top_velocity() const { return bytes_[TOP_VELOCITY]; }
  // Lowest velocity the track answers to.
  constexpr std::uint8_t bottom_velocity() const { return bytes_[BOTTOM_VELOCITY]; }
  // Flag byte; bit 7 selects the program bank reading.
  constexpr std::uint8_t ctrlfilter() const { return bytes_[CTRLFILTER]; }
  // MIDI channel byte as stored (a blank setup stores its track number plus one).
  constexpr std::uint8_t channel() const { return bytes_[CHANNEL]; }

 private:
  std::span<const std::uint8_t, SETUP_SIZE> bytes_;
};

// The fields of a setup, one byte each, and the 12 bytes they make. The
// defaults are those of the first setup of a blank song record.
struct TrackSetupFields {
  std::uint8_t program = 1;
  std::uint8_t volume = 127;
  std::uint8_t transpose = 0;
  std::uint8_t detune = 0;
  std::uint8_t pan = 15;
  std::uint8_t send_levels = 0x22;
  std::uint8_t top_key = 127;
  std::uint8_t bottom_key = 0;
  std::uint8_t top_velocity = 127;
  std::uint8_t bottom_velocity = 1;
  std::uint8_t ctrlfilter = 0x8F;
  std::uint8_t channel = 1;

  // The fields of the setup a view shows.
  static constexpr TrackSetupFields of(const TrackSetup& setup) {
    const auto b = setup.bytes();
    return {b[TrackSetup::PROGRAM],         b[TrackSetup::VOLUME],     b[TrackSetup::TRANSPOSE],
            b[TrackSetup::DETUNE],          b[TrackSetup::PAN],        b[TrackSetup::SEND_LEVELS],
            b[TrackSetup::TOP_KEY],         b[TrackSetup::BOTTOM_KEY], b[TrackSetup::TOP_VELOCITY],
            b[TrackSetup::BOTTOM_VELOCITY], b[TrackSetup::CTRLFILTER], b[TrackSetup::CHANNEL]};
  }

  // The 12 setup bytes, each field at its byte position.
  constexpr std::array<std::uint8_t, SETUP_SIZE> bytes() const {
    std::array<std::uint8_t, SETUP_SIZE> b{};
    b[TrackSetup::PROGRAM] = program;
    b[TrackSetup::VOLUME] = volume;
    b[TrackSetup::TRANSPOSE] = transpose;
    b[TrackSetup::DETUNE] = detune;
    b[TrackSetup::PAN] = pan;
    b[TrackSetup::SEND_LEVELS] = send_levels;
    b[TrackSetup::TOP_KEY] = top_key;
    b[TrackSetup::BOTTOM_KEY] = bottom_key;
    b[TrackSetup::TOP_VELOCITY] = top_velocity;
    b[TrackSetup::BOTTOM_VELOCITY] = bottom_velocity;
    b[TrackSetup::CTRLFILTER] = ctrlfilter;
    b[TrackSetup::CHANNEL] = channel;
    return b;
  }

  friend constexpr bool operator==(const TrackSetupFields&, const TrackSetupFields&) = default;
};

}  // namespace sngdump
