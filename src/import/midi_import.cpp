// How the import walks a MIDI file.
//
// The file is read once to check it, and once more in song time order
// (midi/merged_walk.h): the events of all tracks merged by time, at one time
// by track, then in their order in the track. Each event goes to what it
// belongs to as it comes: a channel message to its part's slot, a tempo to
// slot 16; the time signatures are gathered before the walk, for the bar
// grid they make (TimeSignatureGrid). Notes are paired within their track
// and channel (NotePairing) and kept per slot (PartNotes); the opening and
// the bank selects go to the part's setup (PartSetup, BankSelects). What will
// be stored waits as an item of its slot until its bar is done: the bar
// layout (BarLayout) closes a bar of the grid when the walk reaches its end
// (then it is known how it is split, and which stored bars, and songs of a
// split song, it makes), and the stream writer (StreamWriter) takes its items
// to the streams once the walk is past its end, when every note that ends at
// the bar line is known to end there.
//
// Memory stays within what the song file can hold: items and streams stop at
// the 65535 paragraphs a song file has (the song is then refused), notes are
// kept only while they sound, and past the bars that can be kept the walk
// only counts: bars with no event are skipped in one step, however long.
// Only the time signatures are all kept, 16 bytes each for the six or more
// each takes in the file.
#include <sngdump/import/midi_import.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include <sngdump/import/bar_layout.h>
#include <sngdump/import/import_slot.h>
#include <sngdump/import/imported_song_name.h>
#include <sngdump/import/note_pairing.h>
#include <sngdump/import/part_plan.h>
#include <sngdump/import/stream_writer.h>
#include <sngdump/midi/merged_walk.h>
#include <sngdump/midi/smf.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {

namespace {

// Song time in ticks, 96 to the quarter note.
using Time = std::uint64_t;
constexpr Time OPEN_END = std::numeric_limits<Time>::max();

// What a song file holds: ten songs, and streams of at most 65535 paragraphs.
constexpr std::size_t SONGS_MAX = SONG_COUNT;
constexpr std::uint64_t PARAGRAPHS_MAX = MAX_STREAM_ENTRY;
constexpr std::uint64_t PARAGRAPH_BYTES = STREAM_UNIT;
constexpr std::uint64_t EVENT_BYTES_MAX = PARAGRAPHS_MAX * PARAGRAPH_BYTES;

constexpr std::size_t SLOT_COUNT = TRACK_SLOTS_PER_SONG;

class Import {
 public:
  Import(const MidiFile& file, const ImportOptions& options)
      : file_(file),
        options_(options),
        pairing_(file.tracks().size()),
        layout_(LongSongPolicy(options.long_song), TimeSignatureGrid(meter_changes_of(file))),
        streams_(slots_, layout_, pairing_) {}

  ImportResult run();

  // The walk in time order gives each event, and each track's end.
  void event(std::uint32_t track, const MidiEvent& e, Time t);
  void track_end(std::uint32_t track);

 private:
  void plan();
  // The time of a track's end.
  Time track_end_time(std::uint32_t track) const {
    return rescaled_ticks(file_.tracks()[track].end_tick, file_.division(), TICKS_PER_BEAT);
  }
  void advance(Time t);
  // The slot of the part of a track's channel.
  Slot& slot_of(std::uint32_t track, std::uint8_t channel) {
    const std::int8_t part = plan_.part(track, channel);
    return slots_[static_cast<std::size_t>(slot_of_part_[static_cast<std::size_t>(part)])];
  }

  // Channel messages.
  void channel_message(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void note_on(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void note_off(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void end_note(Slot& part, std::uint32_t index, Time t, std::uint64_t tick);
  void control(Slot& part, ControlUse use, std::uint8_t controller, std::uint8_t value, Time t);
  void program_change(Slot& part, std::uint8_t program, Time t);
  void meta(const MidiEvent& e, Time t);

  // Bank selects a program change may use up: all but the last keep stand.
  void confirm_bank_selects(Slot& part, std::size_t keep);
  void confirm_all_bank_selects();
  void resolve_pending(Time now);

  // Events to be stored.
  void reach(Time t, bool note) {
    layout_.mark(t, note);
    layout_.song_end_at_least(t + 1);
  }
  bool storing() const { return !overflow_ && layout_.storing(); }
  // True while the walk is within the first piece of a song split or cut.
  bool in_first_piece() const { return layout_.current().first_stored < SONG_BARS_MAX; }
  bool store_now(Time t);
  void keep(Slot& slot, Time t, const SequenceEvent& event, std::uint8_t flags = 0);
  void store(Slot& slot, const Item& item);
  // Once at most: kept out of store, which stays small where it is used.
  [[gnu::noinline]] void overflow();

  ImportResult songs_made(std::uint64_t songs);

  const MidiFile& file_;
  const ImportOptions& options_;

  PartPlan plan_;
  NotePairing pairing_;
  std::array<Slot, SLOT_COUNT> slots_;
  TrackNotes track_notes_;
  ImportWork work_;
  std::array<std::int8_t, MIDI_CHANNELS> slot_of_part_{};
  BarLayout layout_;
  StreamWriter streams_;

  // The first program change at time 0 of each channel, as its part reads it.
  std::array<std::optional<ProgramRead>, MIDI_CHANNELS> borrowed_{};

  Time now_ = 0;
  std::uint64_t stored_bytes_ = 0;
  bool overflow_ = false;
  // Slots with bank selects waiting for a program change, and with notes of
  // no length waiting for their tick: bit s for slot s.
  std::uint32_t slots_waiting_ = 0;
  std::uint32_t slots_pending_ = 0;
};

// ------------------------------------------------------------------ plan

void Import::plan() {
  const std::size_t tracks = file_.tracks().size();
  plan_ = plan_parts(file_);
  for (std::size_t p = 0; p < plan_.parts.size(); ++p) {
    const Part& part = plan_.parts[p];
    Slot& slot = slots_[static_cast<std::size_t>(part.slot)];
    slot.used = true;
    slot.setup = PartSetup(part.channel, part.named, part.has_note_on);
    slot.slot = static_cast<std::uint8_t>(part.slot);
    for (const std::uint32_t t : part.tracks) slot.end = std::max(slot.end, track_end_time(t));
    slot_of_part_[p] = static_cast<std::int8_t>(part.slot);
  }
  slots_[TEMPO_TRACK_SLOT].used = true;
  slots_[TEMPO_TRACK_SLOT].slot = TEMPO_TRACK_SLOT;
  std::array<PartNotes*, SLOT_COUNT> notes{};
  for (std::size_t s = 0; s < SLOT_COUNT; ++s) {
    notes[s] = &slots_[s].notes;
    slots_[s].notes.list_in(track_notes_, static_cast<std::uint8_t>(s));
  }
  track_notes_.reset(tracks, notes);
  work_.partner_candidates = plan_.partner_candidates;
}

// ------------------------------------------------------------------ walk

void Import::event(std::uint32_t track, const MidiEvent& e, Time t) {
  if (t > now_) advance(t);
  if (e.is_channel()) {
    channel_message(slot_of(track, e.channel()), track, e, t);
  } else if (e.status == MIDI_META) {
    meta(e, t);
  } else {
    layout_.count(ImportCount::sysex_left_out, t);
  }
}

void Import::advance(Time t) {
  resolve_pending(t);
  confirm_all_bank_selects();
  layout_.advance(t, streams_);
  now_ = t;
}

void Import::track_end(std::uint32_t track) {
  const Time end = track_end_time(track);
  const MidiTrackInfo& info = file_.tracks()[track];
  if (info.channel_count > 0) layout_.song_end_at_least(end);
  // Its notes that still sound, in the parts of its channels: those it
  // started, and those of other tracks it holds, merged.
  if (!overflow_) {
    pairing_.for_each_note(track, [&](const Pairing& pairing) {
      Slot& part = slot_of(track, NotePairing::channel_of(pairing.key));
      if (part.notes[pairing.note].track != track) {
        end_note(part, pairing.note, end, info.end_tick);
      }
    });
  }
  // The notes it started that sound on, but not one whose own note-off came,
  // merged with others still sounding: its own list, whatever other tracks
  // sound.
  for (const TrackNotes::Ref& ref : track_notes_.take(track)) {
    work_.notes_at_track_ends += 1;
    Slot& part = slots_[ref.slot];
    const Note& note = part.notes[ref.index];
    if (note.open() && note.linked) end_note(part, ref.index, end, info.end_tick);
  }
  pairing_.end_track(track);
}

// ------------------------------------------------------- channel messages

void Import::channel_message(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  const std::uint8_t type = e.type();
  ControlUse use = ControlUse::event;
  if (type == MIDI_CONTROL_CHANGE) {
    use = part.setup.control(e.data1, e.data2, t, in_first_piece());
  } else if (type == MIDI_PROGRAM_CHANGE) {
    // The bank selects right before it are its own: no events.
    for (std::size_t n = part.bank_selects.use_up(t); n > 0; --n) part.items.pop_back();
  } else {
    part.setup.other_message();
  }
  // Every message but a bank select that may still wait lets the waiting
  // ones stand as events.
  const std::size_t keep_waiting =
      use == ControlUse::bank_select ? part.bank_selects.keep_before(e.data1, t) : 0;
  confirm_bank_selects(part, keep_waiting);

  switch (type) {
    case MIDI_CONTROL_CHANGE:
      control(part, use, e.data1, e.data2, t);
      break;
    case MIDI_PROGRAM_CHANGE:
      program_change(part, e.data1, t);
      break;
    case MIDI_NOTE_OFF:
      note_off(part, track, e, t);
      break;
    case MIDI_NOTE_ON:
      part.setup.note_on();
      note_on(part, track, e, t);
      break;
    case MIDI_CHANNEL_PRESSURE:
      keep(part, t, SequenceEvent::aftertouch(0, e.data1));
      break;
    case MIDI_PITCH_WHEEL:
      keep(part, t, SequenceEvent::other(EventKind::bend, 0, e.data1, e.data2));
      break;
    default:  // polyphonic pressure
      layout_.count(ImportCount::other_left_out, t);
      break;
  }
}

void Import::control(Slot& part, ControlUse use, std::uint8_t controller, std::uint8_t value,
                     Time t) {
  switch (use) {
    case ControlUse::setup:
    case ControlUse::absorbed:
      return;
    case ControlUse::left_out:
      layout_.count(ImportCount::controllers_left_out, t);
      return;
    case ControlUse::bank_select: {
      // It waits: a program change right after it may use it up.
      const bool stored = storing();
      if (stored) {
        store(part, {static_cast<std::uint32_t>(t), NO_NOTE,
                     SequenceEvent::control(0, controller, value), 0});
      }
      part.bank_selects.wait(controller, t, stored);
      slots_waiting_ |= part.bit();
      return;
    }
    case ControlUse::event:
      keep(part, t, SequenceEvent::control(0, controller, value));
      return;
  }
}

void Import::program_change(Slot& part, std::uint8_t program, Time t) {
  const PartSetup::ProgramUse use = part.setup.program_change(program, t, in_first_piece());
  const std::uint8_t channel = part.channel();
  if (t == 0 && !borrowed_[channel]) borrowed_[channel] = use.read;
  if (use.setup) {
    ImportCounts& first = layout_.first_piece_counts();
    if (!use.read.number) first[ImportCount::programs_without_name] += 1;
    if (use.read.bank_read_as_0) first[ImportCount::bank_selects_read_as_0] += 1;
    return;
  }
  if (!use.read.number) {
    layout_.count(ImportCount::programs_without_name, t);
    return;
  }
  keep(part, t, SequenceEvent::program(0, program_code_of(*use.read.number)),
       use.read.bank_read_as_0 ? ITEM_BANK_READ_AS_0 : 0);
}

void Import::confirm_bank_selects(Slot& part, std::size_t keep_last) {
  if ((slots_waiting_ & part.bit()) == 0) return;
  part.bank_selects.confirm(keep_last, [&](const BankSelects::Waiting& select) {
    reach(select.time, false);
    // One stored waits in its slot's items; one that was not is left out.
    if (!select.stored) store_now(select.time);
  });
  if (part.bank_selects.empty()) slots_waiting_ &= ~part.bit();
}

void Import::confirm_all_bank_selects() {
  for (std::uint32_t waiting = slots_waiting_; waiting != 0; waiting &= waiting - 1) {
    confirm_bank_selects(slots_[static_cast<std::size_t>(std::countr_zero(waiting))], 0);
  }
}

// ------------------------------------------------------------------ notes

void Import::note_on(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  const std::uint8_t key = e.data1;
  // A key held apart for a note merged from another track is paired again
  // first, since the note it was merged at: a note-on then is a twin.
  const std::uint16_t pairing_key = NotePairing::key_of(e.channel(), key);
  if (const std::uint32_t held = pairing_.held(track, pairing_key); held != NO_NOTE) {
    const Time since =
        rescaled_ticks(part.notes[held].first_tick, file_.division(), TICKS_PER_BEAT);
    pairing_.pair_held(track, pairing_key, held, since);
  }
  const NoteOnPaired paired = pairing_.note_on(track, e.channel(), key, t);
  Pairing& pairing = *paired.pairing;
  if (paired.twin) {
    // The note takes the larger velocity and waits for one more note-off.
    layout_.count(ImportCount::doubled_notes_merged, t);
    if (pairing.note != NO_NOTE) {
      Note& note = part.notes[pairing.note];
      note.velocity = std::max(note.velocity, e.data2);
    }
    return;
  }
  std::uint32_t first = NO_NOTE;
  if (part.notes.doubled(key, t, track, first)) {
    // The same note from another track of the part: one note, the first.
    layout_.count(ImportCount::doubled_notes_merged, t);
    if (first != NO_NOTE && !overflow_) {
      part.notes.merge(first, track, e.data2);
      pairing.note = first;
    }
    pairing_.settle(track, pairing);
    return;
  }
  reach(t, true);
  const bool stored = store_now(t);
  // Past the last bar of a song cut there a note is left out, but it still
  // sounds, unstored, while it lasts: the notes of its key it cuts short,
  // and those it is cut short by, are counted as before the cut.
  if (!stored && (overflow_ || !layout_.past_last_bar())) {
    pairing_.settle(track, pairing);
    return;
  }
  const PartNotes::Started started = part.notes.start(t, e.tick, track, pairing.key, key, e.data2);
  if (started.cut != NO_NOTE) {
    layout_.count(ImportCount::notes_cut_short, t);
    const Note& cut = part.notes[started.cut];
    // The note before in this pairing: its last note-off tells whether it
    // ends here anyway.
    if (cut.track == track && cut.pairing == pairing.key) pairing.before_cut = true;
  }
  pairing.note = started.index;
  // No more use of the pairing here: it may move.
  pairing_.settle(track, pairing);
  if (stored) {
    store(part, {static_cast<std::uint32_t>(t), started.index, SequenceEvent{}, 0});
  } else {
    // Every stored bar is before the bar the walk is in.
    part.notes.started_unstored(layout_.current().start, pairing_);
  }
}

void Import::note_off(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  const NoteOffPaired ended = pairing_.note_off(track, e.channel(), e.data1, t);
  // The note before in the pairing, cut short here, ends here anyway: it was
  // not cut short, unless notes of other tracks merged into it sound on.
  if (ended.ends_at_cut && (overflow_ || part.notes.end_cut(e.data1, t, e.tick))) {
    layout_.uncount(ImportCount::notes_cut_short, t);
  }
  if (ended.note == NO_NOTE || overflow_) return;
  Note& note = part.notes[ended.note];
  if (note.track == track) note.linked = false;
  end_note(part, ended.note, t, e.tick);
}

void Import::end_note(Slot& part, std::uint32_t index, Time t, std::uint64_t tick) {
  const PartNotes::Ended ended = part.notes.end(index, t, tick);
  if (ended.pending) slots_pending_ |= part.bit();
  if (ended.ends_at_cut) layout_.uncount(ImportCount::notes_cut_short, t);
}

void Import::resolve_pending(Time now) {
  for (std::uint32_t slots = slots_pending_; slots != 0; slots &= slots - 1) {
    Slot& slot = slots_[static_cast<std::size_t>(std::countr_zero(slots))];
    if (!slot.notes.resolve_pending(now)) slots_pending_ &= ~slot.bit();
  }
}

// ---------------------------------------------------------- meta events

void Import::meta(const MidiEvent& e, Time t) {
  switch (e.data1) {
    case META_TRACK_NAME:
    case META_END_OF_TRACK:
      return;
    case META_SET_TEMPO: {
      if (e.data.size() < SET_TEMPO_SIZE) {
        layout_.count(ImportCount::tempos_left_out, t);
        return;
      }
      const std::uint32_t us = static_cast<std::uint32_t>(e.data[0]) << 16 |
                               static_cast<std::uint32_t>(e.data[1]) << 8 | e.data[2];
      if (us == 0) {
        layout_.count(ImportCount::tempos_left_out, t);
        return;
      }
      // The song file keeps whole beats a minute: a tempo whose microseconds
      // are not those of its beats is rounded.
      const std::uint32_t tempo = tempo_of_microseconds(us);
      const int clamped = clamp_tempo(tempo);
      std::uint8_t flags = 0;
      if (static_cast<std::uint32_t>(clamped) != tempo) {
        flags = ITEM_CLAMPED;
      } else if (microseconds_per_beat(clamped) != us) {
        flags = ITEM_ROUNDED;
      }
      keep(slots_[TEMPO_TRACK_SLOT], t, SequenceEvent::tempo(0, clamped), flags);
      return;
    }
    case META_TIME_SIGNATURE:
      // The bars it makes are known before the walk; the song reaches it.
      if (time_signature_meter(e.data)) {
        layout_.song_end_at_least(t + 1);
      } else {
        layout_.count(ImportCount::time_signatures_left_out, t);
      }
      return;
    default:
      layout_.count(is_text_meta(e.data1) ? ImportCount::text_left_out : ImportCount::meta_left_out,
                    t);
      return;
  }
}

// --------------------------------------------------- events to be stored

// True when what is kept at t now is stored; else it is left out, and what
// lies past the last bar of a song cut there is counted.
bool Import::store_now(Time t) {
  if (storing()) return true;
  if (layout_.past_last_bar()) layout_.count(ImportCount::events_after_last_bar, t);
  return false;
}

void Import::keep(Slot& slot, Time t, const SequenceEvent& event, std::uint8_t flags) {
  reach(t, false);
  if (store_now(t)) store(slot, {static_cast<std::uint32_t>(t), NO_NOTE, event, flags});
}

void Import::store(Slot& slot, const Item& item) {
  stored_bytes_ += EVENT_SIZE;
  if (stored_bytes_ > EVENT_BYTES_MAX) {
    overflow();
    return;
  }
  slot.items.push_back(item);
}

void Import::overflow() {
  overflow_ = true;
  streams_.stop();
  for (Slot& slot : slots_) {
    std::vector<Item>().swap(slot.items);
    slot.head = 0;
    slot.notes.release();
    std::vector<PieceStream>().swap(slot.pieces);
    slot.bank_selects.forget_stored();
  }
  track_notes_.clear();
  pairing_.stop();
}

// -------------------------------------------------------------- songs made

ImportResult Import::run() {
  plan();
  walk_in_time_order(file_, TICKS_PER_BEAT, *this);
  // Nothing more can start: notes of no length take their tick, bank selects
  // stand, and the bars up to the song's end are finished.
  resolve_pending(OPEN_END);
  confirm_all_bank_selects();
  layout_.finish(streams_);

  for (const Slot& slot : slots_) work_.merged_notes_at_frees += slot.notes.holders_visited();

  const LongSongPolicy& policy = layout_.policy();
  const std::uint64_t bars = layout_.bars();
  const std::uint64_t songs = policy.songs(bars);
  ImportResult result;
  result.bars = bars;
  result.songs_needed = songs;
  result.work = work_;
  if (policy.refuses(bars)) {
    result.fault = ImportFault::too_many_bars;
  } else if (songs > SONGS_MAX) {
    result.fault = ImportFault::too_many_songs;
  } else if (overflow_) {
    result.fault = ImportFault::too_many_events;
  } else {
    return songs_made(songs);
  }
  return result;
}

ImportResult Import::songs_made(std::uint64_t songs) {
  const std::uint64_t bars = layout_.policy().bars_stored(layout_.bars());
  const SongName name =
      imported_song_name(options_.name, file_.tracks().empty() ? nullptr : &file_.tracks().front(),
                         options_.file_name);
  ImportResult result;
  result.bars = layout_.bars();
  result.songs_needed = songs;
  result.work = work_;
  result.songs.resize(static_cast<std::size_t>(songs));
  const std::vector<ImportCounts>& piece_counts = layout_.piece_counts();
  for (std::size_t i = 0; i < piece_counts.size(); ++i) {
    result.songs[std::min<std::size_t>(i, result.songs.size() - 1)].counts += piece_counts[i];
  }
  ImportCounts& first = result.songs.front().counts;
  first += layout_.first_piece_counts();
  first[ImportCount::tracks_missing] += file_.missing_tracks();
  first[ImportCount::parts_joined_by_channel] += plan_.joined_by_channel;
  result.songs.front().name_cut = name.cut;

  for (std::size_t i = 0; i < result.songs.size(); ++i) {
    SongToWrite& song = result.songs[i].song;
    const std::uint64_t first_bar = i * SONG_BARS_MAX;
    const auto last_bar =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bars - first_bar, SONG_BARS_MAX) - 1);
    init_song_record(song.record);
    const StoredName piece = piece_name(name.bytes, i);
    std::copy(piece.begin(), piece.end(), song.record.begin() + SONG_NAME_OFFSET);
    for (Slot& slot : slots_) {
      if (!slot.used) continue;
      std::uint32_t last = last_bar;
      if (slot.slot != TEMPO_TRACK_SLOT) {
        const InForce* in_force =
            i > 0 && i < slot.pieces.size() ? &slot.pieces[i].at_start : nullptr;
        const auto fields = slot.setup.fields(borrowed_[slot.channel()], in_force).bytes();
        std::copy(fields.begin(), fields.end(),
                  song.record.begin() +
                      static_cast<std::ptrdiff_t>(SONG_SETUPS_OFFSET + slot.slot * SETUP_SIZE));
        // Up to the bar that holds the part's end, or its last event.
        const std::uint64_t end_bar = slot.end == 0 ? 0 : layout_.stored_bar_at(slot.end - 1);
        last = end_bar < first_bar ? 0
                                   : static_cast<std::uint32_t>(
                                         std::min<std::uint64_t>(end_bar - first_bar, last_bar));
      }
      std::vector<std::uint8_t>& bytes = song.streams[slot.slot];
      bytes = streams_.finish(slot, i, last);
    }
  }
  // Songs whose events the walk could hold go to the song file writer, which
  // says how many bytes of streams the whole file would need when they do not
  // fit beside the base's.
  return result;
}

}  // namespace

ImportResult import_midi(std::span<const std::uint8_t> bytes, const ImportOptions& options) {
  MidiRead read = MidiFile::read(bytes);
  if (read.error.fault != MidiReadFault::none) {
    ImportResult result;
    result.fault = ImportFault::midi_file;
    result.midi_error = read.error;
    return result;
  }
  return Import(read.file, options).run();
}

}  // namespace sngdump
