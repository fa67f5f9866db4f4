// How a part's channel messages set up its track slot, and how its program
// changes and bank selects read.
//
// A part is named when the track of its first message is named "TRACK n":
// it is read as sng2midi writes it, and any other part by the habits of
// other writers. The opening of a part gives the setup: for a named part, or
// one with no note-on, its channel messages at time 0 before its first
// note-on; for any other part its channel messages before its first note-on
// at any time within the first piece (many writers send a track's program
// and volume in its first bar, or just before its first note). In it, the
// first program change gives the program, the first controller 7 the volume,
// the first controller 10 the pan when its value is one the export writes
// for a pan of 0..30 (else no pan, and every controller 10 stays an event).
// Those make no events, nor the bank selects the program change uses up, nor
// up to two bank selects right after it at its time (files that send the
// bank after the program: they change nothing).
//
// A program change reads as the program number 128 x b + p, b the part's
// last controller 0. The drum banks of other makers (120, 127) give a drum
// kit, and so, on the drum channel 10, does a program change with no
// controller 0 before it, or one after bank 0 as sent in a part that is not
// named (other writers send bank 0 before their drums; sng2midi sends bank 0
// only for the programs A and B). Bank 121 reads as 0 silently, any other
// bank above 2 as 0, counted. A program change uses up the bank selects right
// before it at its time: the controller 0 or 32 right before it, and the one
// before that when it is the other (0 then 32 as sng2midi writes them, 32
// then 0 as other writers do).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump {

// The program a program change names.
struct ProgramRead {
  std::optional<ProgramNumber> number;  // none: a number with no name
  bool bank_read_as_0 = false;          // a bank above 2 was read as 0
};

// No controller 0 before a program change.
inline constexpr int NO_BANK = -1;

// The program of program change p on a MIDI channel after bank (the last
// controller 0, or NO_BANK), in a part named or not.
ProgramRead program_of(int bank, std::uint8_t program, std::uint8_t channel, bool named);

// The program, volume and pan in force, for a later piece's setup, and the
// tempo, for a later piece's tempo track.
struct InForce {
  std::optional<ProgramNumber> program;
  std::optional<std::uint8_t> volume;
  std::optional<std::uint8_t> pan;
  std::optional<std::uint8_t> tempo;

  // What a stored event sets: the last program with a name, the last volume,
  // the last pan the export writes, the last tempo.
  void note(const SequenceEvent& event);
};

// What a controller of a part is.
enum class ControlUse : std::uint8_t {
  event,        // a controller event
  setup,        // the setup's volume or pan: no event
  absorbed,     // a bank select right after the opening's program: no event
  bank_select,  // a bank select a program change may still use up
  left_out,     // the tempo controller 107 or a channel mode message 120..127
};

// The setup a part's opening gives.
class PartSetup {
 public:
  PartSetup() = default;
  PartSetup(std::uint8_t channel, bool named, bool has_note_on)
      : channel_(channel), named_(named), opening_at_0_(named || !has_note_on) {}

  std::uint8_t channel() const { return channel_; }
  bool named() const { return named_; }

  // A note-on of the part: its opening is over.
  void note_on() {
    note_on_seen_ = true;
    absorb_ = 0;
  }
  // True when a message at time t, in the first piece or not, is in the
  // part's opening.
  bool in_opening(std::uint64_t t, bool first_piece) const {
    return !note_on_seen_ && (opening_at_0_ ? t == 0 : first_piece);
  }

  // What a controller at time t is; notes the bank, volume and pan it sets.
  ControlUse control(std::uint8_t controller, std::uint8_t value, std::uint64_t t,
                     bool first_piece);
  // Any message but a controller: no bank select after it is absorbed.
  void other_message() { absorb_ = 0; }

  // A program change at time t, its bank selects used up: how it reads, and
  // whether it is the opening's program (no event).
  struct ProgramUse {
    ProgramRead read;
    bool setup = false;
  };
  ProgramUse program_change(std::uint8_t program, std::uint64_t t, bool first_piece);

  // The setup's bytes: the opening's program, else the one borrowed from
  // another part of the channel, else the channel's default; in a later
  // piece what was in force at its start (null for the first).
  TrackSetupFields fields(const std::optional<ProgramRead>& borrowed,
                          const InForce* in_force) const;

 private:
  std::uint8_t channel_ = 0;
  bool named_ = false;
  bool opening_at_0_ = true;  // the opening is at time 0 only
  bool note_on_seen_ = false;
  bool opening_program_ = false;
  std::optional<ProgramNumber> program_;
  std::optional<std::uint8_t> volume_;
  std::optional<std::uint8_t> pan_;
  bool pan_looked_ = false;
  int absorb_ = 0;                 // bank selects after the opening's program still to absorb
  std::uint64_t absorb_time_ = 0;  // the time of the opening's program
  int bank_ = NO_BANK;             // the last controller 0
};

// The bank selects of a part that a program change right after them may use
// up: the last message of the part when it was a bank select, and the one
// before it when both were.
class BankSelects {
 public:
  struct Waiting {
    std::uint8_t controller = 0;
    std::uint64_t time = 0;
    bool stored = false;  // an item of its slot, which a program change takes back
  };

  bool empty() const { return waiting_.empty(); }

  // A bank select that waits; how many of the waiting ones may still wait
  // beside it (a controller 32 after a controller 0 at its time, or a 0
  // after a 32, keeps that one waiting too) is what keep_before gives.
  std::size_t keep_before(std::uint8_t controller, std::uint64_t t) const;
  void wait(std::uint8_t controller, std::uint64_t t, bool stored) {
    waiting_.push_back({controller, t, stored});
  }

  // A program change at time t uses up the bank selects right before it;
  // returns how many of them were stored items (the last ones of the slot).
  std::size_t use_up(std::uint64_t t);

  // The waiting bank selects beyond the last keep stand as events: each is
  // given to f, first first.
  template <class F>
  void confirm(std::size_t keep, F f) {
    while (waiting_.size() > keep) {
      const Waiting select = waiting_.front();
      waiting_.erase(waiting_.begin());
      f(select);
    }
  }

  // The items stored are no longer kept.
  void forget_stored() {
    for (Waiting& select : waiting_) select.stored = false;
  }

 private:
  std::vector<Waiting> waiting_;
};

}  // namespace sngdump
