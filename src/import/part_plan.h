// Where the channel messages of a MIDI file go: parts, their track slots, and
// the song's name.
//
// A part is the channel messages of one MIDI track on one channel, ordered by
// track, then by the first message of that channel within the track. A part
// without a note-on, in a track not named "TRACK n", joins the first part of
// another track on its channel that has note-ons (a track that sets up every
// channel, a drum kit spread over several tracks). When more than 16 parts
// remain, parts are made by channel alone, ordered by each channel's first
// message in the file. Per track, a part of a track named "TRACK n" (n = 1..16
// written as sng2midi writes it) takes slot n - 1 when it is still free; every
// other part then takes the lowest free slot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/layout.h>

namespace sngdump {

struct Part {
  std::uint8_t channel = 0;
  int slot = 0;
  // The tracks its messages come from, in file order.
  std::vector<std::uint32_t> tracks;
  // True when the track of its first channel message (in song time, file
  // order at equal times) is named "TRACK n": a part as sng2midi writes it.
  bool named = false;
  // True when it has a note-on.
  bool has_note_on = false;
};

// No part: a track's channel that has no messages.
inline constexpr std::int8_t NO_PART = -1;

struct PartPlan {
  // The parts in part order, at most 16.
  std::vector<Part> parts;
  // For each track and channel, the index of the part its messages belong
  // to; empty when parts were made by channel alone, every track's then
  // those of by_channel_part.
  std::vector<std::array<std::int8_t, MIDI_CHANNELS>> part_of;
  std::array<std::int8_t, MIDI_CHANNELS> by_channel_part{};
  // True when parts were made by channel alone.
  bool by_channel = false;
  // Then, the parts that remained after joining less the parts made.
  std::uint64_t joined_by_channel = 0;
  // The parts looked at in finding partners: the cost of the plan.
  std::uint64_t partner_candidates = 0;

  // The index of the part of a track's channel, NO_PART for none.
  std::int8_t part(std::uint32_t track, std::uint8_t channel) const {
    return by_channel ? by_channel_part[channel] : part_of[track][channel];
  }
};

// The parts of a file's tracks, from what reading them found.
PartPlan plan_parts(const MidiFile& file);

}  // namespace sngdump
