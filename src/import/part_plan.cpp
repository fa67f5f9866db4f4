#include <sngdump/import/part_plan.h>

#include <algorithm>

#include <sngdump/midi/merged_walk.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/midi_conventions.h>

namespace sngdump {

namespace {

bool has_note_on(const MidiTrackInfo& track, std::uint8_t channel) {
  return ((track.note_on_channels >> channel) & 1u) != 0;
}

std::optional<int> slot_asked(const MidiTrackInfo& track) {
  if (!track.has_name) return std::nullopt;
  return slot_of_track_name(track.name);
}

// Parts by channel alone: each channel's messages in one part, the channels
// in the order of their first message in the file.
PartPlan plan_by_channel(std::span<const MidiTrackInfo> tracks) {
  PartPlan plan;
  plan.by_channel = true;
  std::array<std::int8_t, MIDI_CHANNELS> part_of_channel;
  part_of_channel.fill(NO_PART);
  for (std::uint32_t t = 0; t < tracks.size(); ++t) {
    for (std::uint8_t i = 0; i < tracks[t].channel_count; ++i) {
      const std::uint8_t c = tracks[t].channels[i];
      if (part_of_channel[c] == NO_PART) {
        part_of_channel[c] = static_cast<std::int8_t>(plan.parts.size());
        plan.parts.push_back({c, static_cast<int>(plan.parts.size()), {}});
      }
      plan.parts[static_cast<std::size_t>(part_of_channel[c])].tracks.push_back(t);
    }
  }
  plan.by_channel_part = part_of_channel;
  return plan;
}

PartPlan plan_tracks(std::span<const MidiTrackInfo> tracks) {
  // Parts per track, in part order, each with the track it comes from (a
  // file has at most 65,535 tracks): up to 16 a track, so kept in 8 bytes
  // and reserved at once.
  struct TrackPart {
    std::int32_t joins;  // the part it joins, -1 for none
    std::uint16_t track;
    std::uint8_t channel;
  };
  std::size_t part_count = 0;
  for (const MidiTrackInfo& track : tracks) part_count += track.channel_count;
  std::vector<TrackPart> parts;
  parts.reserve(part_count);
  for (std::uint32_t t = 0; t < tracks.size(); ++t) {
    for (std::uint8_t i = 0; i < tracks[t].channel_count; ++i) {
      parts.push_back({-1, static_cast<std::uint16_t>(t), tracks[t].channels[i]});
    }
  }
  // The partner of a part without a note-on is the first part in part order
  // of its channel that has note-ons: never one of its own track, which has
  // but the one part on the channel, the part looking for a partner.
  std::array<int, MIDI_CHANNELS> first_with_notes;
  first_with_notes.fill(-1);
  std::uint64_t candidates = parts.size();
  for (std::size_t q = parts.size(); q-- > 0;) {
    if (has_note_on(tracks[parts[q].track], parts[q].channel)) {
      first_with_notes[parts[q].channel] = static_cast<int>(q);
    }
  }
  std::size_t remaining = parts.size();
  for (TrackPart& p : parts) {
    const MidiTrackInfo& own = tracks[p.track];
    if (has_note_on(own, p.channel) || slot_asked(own)) continue;
    p.joins = first_with_notes[p.channel];
    candidates += 1;
    if (p.joins >= 0) --remaining;
  }
  if (remaining > static_cast<std::size_t>(MIDI_CHANNELS)) {
    PartPlan plan = plan_by_channel(tracks);
    plan.joined_by_channel = remaining - plan.parts.size();
    plan.partner_candidates = candidates;
    return plan;
  }

  PartPlan plan;
  plan.partner_candidates = candidates;
  plan.part_of.resize(tracks.size());
  for (auto& channels : plan.part_of) channels.fill(NO_PART);
  std::vector<int> index_of(parts.size(), -1);
  std::vector<std::uint32_t> origin;  // the track each part of the plan comes from
  for (std::size_t q = 0; q < parts.size(); ++q) {
    if (parts[q].joins >= 0) continue;
    index_of[q] = static_cast<int>(plan.parts.size());
    plan.parts.push_back({parts[q].channel, -1, {}});
    origin.push_back(parts[q].track);
  }
  // Parts come in track order, so each part of the plan gets its tracks in
  // file order, each once: a track has one part a channel.
  for (std::size_t q = 0; q < parts.size(); ++q) {
    const int index = index_of[parts[q].joins >= 0 ? static_cast<std::size_t>(parts[q].joins) : q];
    plan.part_of[parts[q].track][parts[q].channel] = static_cast<std::int8_t>(index);
    plan.parts[static_cast<std::size_t>(index)].tracks.push_back(parts[q].track);
  }

  // Slots: first the parts of tracks named "TRACK n", then the lowest free.
  std::array<bool, MIDI_CHANNELS> taken{};
  for (std::size_t i = 0; i < plan.parts.size(); ++i) {
    Part& part = plan.parts[i];
    const std::optional<int> asked = slot_asked(tracks[origin[i]]);
    if (asked && !taken[static_cast<std::size_t>(*asked)]) {
      part.slot = *asked;
      taken[static_cast<std::size_t>(*asked)] = true;
    }
  }
  std::size_t next_free = 0;
  for (Part& part : plan.parts) {
    if (part.slot >= 0) continue;
    while (taken[next_free]) ++next_free;
    part.slot = static_cast<int>(next_free);
    taken[next_free] = true;
  }
  return plan;
}

// Whether each part is named and has a note-on: the track of its first
// message, the earliest in song time (the lowest track at equal times). Each
// track of a part has messages on its channel. Where its tracks all are
// named or all are not, that is the answer; else the tracks are walked to
// the first message on the channel, each at most once a part.
void find_named_parts(PartPlan& plan, const MidiFile& file) {
  const std::span<const MidiTrackInfo> tracks = file.tracks();
  for (Part& part : plan.parts) {
    bool some_named = false;
    bool some_not = false;
    for (const std::uint32_t t : part.tracks) {
      part.has_note_on = part.has_note_on || has_note_on(tracks[t], part.channel);
      (slot_asked(tracks[t]) ? some_named : some_not) = true;
    }
    if (!(some_named && some_not)) {
      part.named = some_named;
      continue;
    }
    std::uint64_t first = 0;
    bool found = false;
    for (const std::uint32_t t : part.tracks) {
      const std::optional<std::uint64_t> tick = file.first_tick_of(t, part.channel);
      if (!tick) continue;
      const std::uint64_t time = rescaled_ticks(*tick, file.division(), TICKS_PER_BEAT);
      if (!found || time < first) {
        first = time;
        found = true;
        part.named = slot_asked(tracks[t]).has_value();
      }
    }
  }
}

}  // namespace

PartPlan plan_parts(const MidiFile& file) {
  PartPlan plan = plan_tracks(file.tracks());
  find_named_parts(plan, file);
  return plan;
}

}  // namespace sngdump
