#include <sngdump/import/part_setup.h>

#include <algorithm>

#include <sngdump/midi/smf.h>
#include <sngdump/songfile/layout.h>

namespace sngdump {

namespace {

// Program changes: the drum banks of other makers; bank 121 (General MIDI 2's
// melodic bank) reads as 0 without a word, as GM2 players read it; the last
// bank a song file's program numbers reach.
constexpr int BANK_DRUMS_A = 120;
constexpr int BANK_DRUMS_B = 127;
constexpr int BANK_AS_ZERO = 121;
constexpr int BANK_LAST_NAMED = 2;
constexpr int PROGRAMS_PER_DRUM_KIT = 8;

// Bank selects after the opening's program change that make no events.
constexpr int BANK_SELECTS_AFTER_PROGRAM = 2;

// A setup's bytes beside its program, volume, pan and channel. The volume
// of a part that sets none is 100, as General MIDI players start a channel,
// not the blank setup's 127.
constexpr std::uint8_t SETUP_VOLUME_DEFAULT = 100;
constexpr std::uint8_t SETUP_PAN_PROGRAM = 31;
constexpr std::uint8_t SETUP_CTRLFILTER = 0x0F;
constexpr std::uint8_t SETUP_SEND_LEVELS = 0x22;

bool is_bank_select(std::uint8_t controller) {
  return controller == CC_BANK_SELECT_MSB || controller == CC_BANK_SELECT_LSB;
}

}  // namespace

ProgramRead program_of(int bank, std::uint8_t program, std::uint8_t channel, bool named) {
  const bool drum_channel =
      channel == GM_DRUM_CHANNEL && (bank == NO_BANK || (bank == 0 && !named));
  if (bank == BANK_DRUMS_A || bank == BANK_DRUMS_B || drum_channel) {
    const int kit = std::min(program / PROGRAMS_PER_DRUM_KIT, DRUM_KIT_COUNT - 1);
    return {static_cast<ProgramNumber>(PROGRAM_DRUM_KITS + kit), false};
  }
  ProgramRead result;
  int b = bank == NO_BANK ? 0 : bank;
  if (b == BANK_AS_ZERO) {
    b = 0;
  } else if (b > BANK_LAST_NAMED) {
    b = 0;
    result.bank_read_as_0 = true;
  }
  result.number = program_of_midi(b, program);
  return result;
}

void InForce::note(const SequenceEvent& event) {
  const std::optional<EventKind> kind = event.recognised_kind();
  if (kind == EventKind::program) {
    if (const auto number = program_code_number(event.program_code())) program = number;
  } else if (kind == EventKind::control) {
    if (event.is_tempo()) {
      tempo = event.controller_value();
    } else if (event.controller() == CC_VOLUME) {
      volume = event.controller_value();
    } else if (event.controller() == CC_PAN) {
      if (const auto p = pan_of_controller_value(event.controller_value())) pan = p;
    }
  }
}

ControlUse PartSetup::control(std::uint8_t controller, std::uint8_t value, std::uint64_t t,
                              bool first_piece) {
  const bool bank_select = is_bank_select(controller);
  if (controller == CC_BANK_SELECT_MSB) bank_ = value;
  if (bank_select && t == absorb_time_ && absorb_ > 0) {
    // Sent after the opening's program change: no event, no change of its
    // bank; a controller 0 among them is still the last controller 0.
    --absorb_;
    return ControlUse::absorbed;
  }
  absorb_ = 0;
  // The song file's tempo controller and the channel mode messages have no
  // place as controller events.
  if (!carried_as_control_change(controller)) return ControlUse::left_out;
  const bool opening = in_opening(t, first_piece);
  if (opening && controller == CC_VOLUME && !volume_) {
    volume_ = value;
    return ControlUse::setup;
  }
  if (opening && controller == CC_PAN && !pan_looked_) {
    pan_looked_ = true;
    if (const auto pan = pan_of_controller_value(value)) {
      pan_ = pan;
      return ControlUse::setup;
    }
  }
  return bank_select ? ControlUse::bank_select : ControlUse::event;
}

PartSetup::ProgramUse PartSetup::program_change(std::uint8_t program, std::uint64_t t,
                                                bool first_piece) {
  absorb_ = 0;
  ProgramUse use{program_of(bank_, program, channel_, named_), false};
  if (in_opening(t, first_piece) && !opening_program_) {
    opening_program_ = true;
    program_ = use.read.number;
    absorb_ = BANK_SELECTS_AFTER_PROGRAM;
    absorb_time_ = t;
    use.setup = true;
  }
  return use;
}

TrackSetupFields PartSetup::fields(const std::optional<ProgramRead>& borrowed,
                                   const InForce* in_force) const {
  ProgramNumber program = channel_ == GM_DRUM_CHANNEL ? PROGRAM_DRUM_KITS : PROGRAM_BANK_A;
  if (opening_program_) {
    program = program_.value_or(PROGRAM_BANK_A);
  } else if (borrowed) {
    program = borrowed->number.value_or(PROGRAM_BANK_A);
  }
  std::uint8_t volume = volume_.value_or(SETUP_VOLUME_DEFAULT);
  std::uint8_t pan = pan_.value_or(SETUP_PAN_PROGRAM);
  if (in_force != nullptr) {
    program = in_force->program.value_or(program);
    volume = in_force->volume.value_or(volume);
    pan = in_force->pan.value_or(pan);
  }
  const SetupProgram bits = setup_program_of(program);
  TrackSetupFields fields;
  fields.program = bits.program;
  fields.volume = volume;
  fields.pan = pan;
  fields.send_levels = SETUP_SEND_LEVELS;
  fields.ctrlfilter = static_cast<std::uint8_t>(SETUP_CTRLFILTER |
                                                (bits.bank_bit ? CTRLFILTER_PROGRAM_BANK_BIT : 0));
  fields.channel = channel_;
  return fields;
}

std::size_t BankSelects::keep_before(std::uint8_t controller, std::uint64_t t) const {
  // A pair of bank selects, in either order, at one time.
  const bool pair =
      !waiting_.empty() && waiting_.back().controller != controller && waiting_.back().time == t;
  return pair ? 1 : 0;
}

std::size_t BankSelects::use_up(std::uint64_t t) {
  std::size_t stored = 0;
  auto take = [&](std::uint8_t controller) {
    if (waiting_.empty()) return false;
    const Waiting& last = waiting_.back();
    if (last.controller != controller || last.time != t) return false;
    if (last.stored) ++stored;
    waiting_.pop_back();
    return true;
  };
  if (take(CC_BANK_SELECT_LSB)) {
    take(CC_BANK_SELECT_MSB);
  } else if (take(CC_BANK_SELECT_MSB)) {
    take(CC_BANK_SELECT_LSB);
  }
  return stored;
}

}  // namespace sngdump
