// The JSON document of song files made by the builder, compared whole: the
// front part, the songs and their setups, and every stream with its events,
// their fields, bars and times.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "song_builder.h"
#include <sngdump/export/json_document.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::EventBytes;
using support::events;
using support::SongBuilder;
using namespace support::build;

// Runs the whole path from builder to text: the song is opened as a file, read into an image, and
// the image is written as JSON. The style and the file name go straight through to the writer, so
// a test controls both.
std::string document(const SongBuilder& song, JsonStyle style, const std::string& name) {
  // Declared before the image, so it is destroyed after it and stays open while the document is
  // written.
  const auto file = song.open();
  SongImage image;
  // A fatal ASSERT_EQ cannot be used in a function that returns a value, so a failed read is
  // recorded here and the comparison in the caller still runs.
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  std::string text;
  {
    // The sink writes into text by reference and has a block to itself, so that its destructor has
    // run before text is returned.
    OutputSink out(text);
    write_json_document(image, name, style, out);
  }
  return text;
}

// The table as the document writes it: runs of (entry, count), joined by sep.
std::string table(std::initializer_list<std::pair<int, int>> runs, const std::string& sep) {
  std::string text;
  for (const auto& [entry, count] : runs) {
    // The separator goes before an entry, and the first is recognised by the text still being
    // empty. That joins the runs to one another as well: {256, 1}, {260, 2} with ", " gives "256,
    // 260, 260".
    for (int i = 0; i < count; ++i) text += (text.empty() ? "" : sep) + std::to_string(entry);
  }
  return text;
}

// An empty song with the blank name, indented.
std::string blank_song(int k) {
  // The text has no comma or newline after its closing brace, so the caller puts the separators
  // in. The name is written without its two padding blanks, while name_bytes keeps all ten stored
  // bytes.
  return "    {\n"
         "      \"number\": " +
         std::to_string(k) +
         ",\n"
         "      \"name\": \"New Song\",\n"
         "      \"name_bytes\": \"4E657720536F6E672020\",\n"
         "      \"empty\": true,\n"
         "      \"tracks\": []\n"
         "    }";
}

// The same, compact.
std::string blank_song_compact(int k) {
  return "{\"number\":" + std::to_string(k) +
         ",\"name\":\"New Song\",\"name_bytes\":\"4E657720536F6E672020\",\"empty\":true,"
         "\"tracks\":[]}";
}

// The lines from "streams" to the end of an indented document.
std::string streams_part(const std::string& doc) {
  // The newline and the two-space indent in the pattern tie the match to the outermost member of
  // an indented document; a compact one does not match.
  const std::size_t at = doc.find("\n  \"streams\": [");
  // Adding 1 drops the newline that was matched. If there is no match the whole document comes
  // back, so the failing comparison shows what was written instead.
  return at == std::string::npos ? doc : doc.substr(at + 1);
}

constexpr EventBytes KIND_40 = {0x00, 0x50, 0x00, 0x00};  // an unrecognised kind

// Several fields are stored differently from how they are shown. A tempo is controller 107 with
// the tempo less 30, so 120 is stored as 90 and 285 as 255, the most a byte holds. Two-byte values
// have their low byte first: program code 0x8009 is stored as 09 80 and shown as 32777. A bar's
// last byte has the pattern mark in its top two bits and the meter code below: F6 is mark 3 and
// code 54.
TEST(JsonDocument, ATinyFileWhole) {
  // The blank name is already in place, and setting a shorter one leaves its tail. After the six
  // bytes and the NUL, name_bytes still ends in 67 20 20, while the name as text stops at the NUL.
  SongBuilder song;
  // A name of six bytes with quotes, a backslash and a byte above ASCII, then
  // the NUL that ends it.
  song.name(0, "\"Hi\"\\\xE9");
  // Values are picked to show how a byte is read. Transpose 0xF4 and detune 0x80 are signed,
  // giving -12 and -128; send levels 0x2F split into 2 and 15. The bottom key, 60, is above the
  // top key, 36, and the pair is still written bottom first, so the writer must not sort it.
  song.setup(0, 0,
             {.program = 12,
              .volume = 200,
              .transpose = 0xF4,
              .detune = 0x80,
              .pan = 255,
              .send_levels = 0x2F,
              .top_key = 36,
              .bottom_key = 60,
              .top_velocity = 100,
              .bottom_velocity = 20,
              .ctrlfilter = 0x0F,
              .channel = 16});
  // Table entries count units of 16 bytes, with 256 at the data start, position 3718. Slot 0 has
  // 15 events, 60 bytes, and takes four units, so slot 16 starts at entry 260, position 3718 + 4 *
  // 16 = 3782. An unused slot repeats the entry of the next used one, which gives the runs of the
  // expected table. A song has 17 slots: slot 33 is 17 + 16, song 1's track 17, and the patterns
  // begin at 170.
  song.streams({
      // Song 0, track 1: every type, ties, a bar that skips bars and one that
      // goes back.
      {0, events({note(100, 60, 100, BEAT), bar(1, METER_3_4), note(at(3), 64, 80, TIE_SHORT),
                  bar(2, METER_NONE), note(TIE_POSITION, 64, 80, EIGHTH),
                  note(TIE_POSITION, 67, 0, TIE_LONG), bend(at(2), -8192), aftertouch(at(1, 5), -1),
                  program(0, 0x8009), control(0, 7, 255), tempo(285, 3),
                  bar(5, METER_7_16, PATTERN_H, 7), bar(2, METER_4_4), note(at(1, 1), 127, 126, 0),
                  end_track(-2)})},
      // Song 0's tempo track: a stream, but no track setup.
      {16, stream({tempo(120)})},
      // Song 1 uses only its tempo track: not empty, with no tracks. Its
      // 16 bytes end with the extent.
      {33, events({bar(1, METER_4_4), tempo(90), note(0, 36, 100, 24), note(0, 38, 100, 24)})},
      {170, events({bar(1, METER_4_4), note(0, 36, 100, 24), KIND_40})},
  });

  std::string songs;
  // Songs 0 and 1 are spelled out in the expected text, so the blank ones start at 2. Each brings
  // its comma in front because it follows another song.
  for (int k = 2; k < SONG_COUNT; ++k) songs += ",\n" + blank_song(k);
  // The times follow the bars. Bar 2 starts at 288, after three beats of 96. Its meter code 0
  // names no meter, and the 3/4 length carries on, so bar 5 starts at 288 + 3 * 288 = 1152; the
  // later bar 2 returns to 288. Position 510 marks a continued tie and counts as the start of its
  // bar, hence 288 and not 798. The event that ends a stream is not listed, and end_value appears
  // just where an end of track was found.
  const std::string expected =
      R"({
  "format": "sngdump-json",
  "version": 2,
  "file": "dir/tiny \"1\".sng",
  "header": "4B4F5247390001000000000000000000",
  "table": [)" +
      table({{256, 1}, {260, 16}, {261, 17}, {262, 137}, {263, 100}}, ", ") + R"(],
  "songs": [
    {
      "number": 0,
      "name": "\"Hi\"\\\u00E9",
      "name_bytes": "224869225CE900672020",
      "empty": false,
      "tracks": [
        {
          "track": 1,
          "program": "D25",
          "volume": 200,
          "pan": "OFF",
          "pan_byte": 255,
          "send_c": 2,
          "send_d": 15,
          "channel": 16,
          "ctrlfilter": 15,
          "transpose": -12,
          "detune": -128,
          "keys": [60, 36],
          "key_names": ["C4", "C2"],
          "velocities": [20, 100],
          "setup_bytes": "0CC8F480FF2F243C64140F10"
        }
      ]
    },
    {
      "number": 1,
      "name": "New Song",
      "name_bytes": "4E657720536F6E672020",
      "empty": false,
      "tracks": []
    })" +
      songs + R"(
  ],
  "streams": [
    {
      "slot": 0,
      "kind": "track",
      "song": 0,
      "track": 1,
      "position": 3718,
      "ended_by": "end_of_track",
      "end_value": -2,
      "events": [
        {"bytes": "64E46078", "type": "note", "position": 100, "velocity": 100, "length": 96, "note_number": 60, "note": "C4", "tie": null, "in_bar": 1, "time": 100},
        {"bytes": "00600012", "type": "bar", "bar_index": 0, "bar": 1, "meter_code": 18, "meter": "3/4", "pattern_mark": 0, "pattern_number": 0, "in_bar": 1, "time": 0},
        {"bytes": "C0D0FE80", "type": "note", "position": 192, "velocity": 80, "length": 254, "note_number": 64, "note": "E4", "tie": "start", "in_bar": 1, "time": 192},
        {"bytes": "01600000", "type": "bar", "bar_index": 1, "bar": 2, "meter_code": 0, "meter": "?/?", "pattern_mark": 0, "pattern_number": 0, "in_bar": 2, "time": 288},
        {"bytes": "FED13080", "type": "note", "position": 510, "velocity": 80, "length": 48, "note_number": 64, "note": "E4", "tie": "continue", "in_bar": 2, "time": 288},
        {"bytes": "FE81FE87", "type": "note", "position": 510, "velocity": 0, "length": 510, "note_number": 67, "note": "G4", "tie": "both", "in_bar": 2, "time": 288},
        {"bytes": "60100000", "type": "bend", "position": 96, "bend": -8192, "in_bar": 2, "time": 384},
        {"bytes": "0520FFFF", "type": "aftertouch", "position": 5, "aftertouch": -1, "in_bar": 2, "time": 293},
        {"bytes": "00300980", "type": "program", "position": 0, "program_code": 32777, "program": "A+*", "in_bar": 2, "time": 288},
        {"bytes": "004007FF", "type": "control", "position": 0, "controller": 7, "controller_value": 255, "in_bar": 2, "time": 288},
        {"bytes": "03406BFF", "type": "tempo", "position": 3, "controller": 107, "controller_value": 255, "tempo": 285, "in_bar": 2, "time": 291},
        {"bytes": "046007F6", "type": "bar", "bar_index": 4, "bar": 5, "meter_code": 54, "meter": "7/16", "pattern_mark": 3, "pattern_number": 7, "in_bar": 5, "time": 1152},
        {"bytes": "01600013", "type": "bar", "bar_index": 1, "bar": 2, "meter_code": 19, "meter": "4/4", "pattern_mark": 0, "pattern_number": 0, "in_bar": 2, "time": 288},
        {"bytes": "01FE00FE", "type": "note", "position": 1, "velocity": 126, "length": 0, "note_number": 127, "note": "G9", "tie": null, "in_bar": 2, "time": 289}
      ]
    },
    {
      "slot": 16,
      "kind": "track",
      "song": 0,
      "track": 17,
      "position": 3782,
      "ended_by": "end_of_track",
      "end_value": 0,
      "events": [
        {"bytes": "00406B5A", "type": "tempo", "position": 0, "controller": 107, "controller_value": 90, "tempo": 120, "in_bar": 1, "time": 0}
      ]
    },
    {
      "slot": 33,
      "kind": "track",
      "song": 1,
      "track": 17,
      "position": 3798,
      "ended_by": "extent",
      "events": [
        {"bytes": "00600013", "type": "bar", "bar_index": 0, "bar": 1, "meter_code": 19, "meter": "4/4", "pattern_mark": 0, "pattern_number": 0, "in_bar": 1, "time": 0},
        {"bytes": "00406B3C", "type": "tempo", "position": 0, "controller": 107, "controller_value": 60, "tempo": 90, "in_bar": 1, "time": 0},
        {"bytes": "00E41848", "type": "note", "position": 0, "velocity": 100, "length": 24, "note_number": 36, "note": "C2", "tie": null, "in_bar": 1, "time": 0},
        {"bytes": "00E4184C", "type": "note", "position": 0, "velocity": 100, "length": 24, "note_number": 38, "note": "D2", "tie": null, "in_bar": 1, "time": 0}
      ]
    },
    {
      "slot": 170,
      "kind": "pattern",
      "pattern": 0,
      "position": 3814,
      "ended_by": "unrecognised",
      "events": [
        {"bytes": "00600013", "type": "bar", "bar_index": 0, "bar": 1, "meter_code": 19, "meter": "4/4", "pattern_mark": 0, "pattern_number": 0, "in_bar": 1, "time": 0},
        {"bytes": "00E41848", "type": "note", "position": 0, "velocity": 100, "length": 24, "note_number": 36, "note": "C2", "tie": null, "in_bar": 1, "time": 0}
      ]
    }
  ]
}
)";
  // Comparing one string makes the order of members, the spacing and the final newline part of
  // what is checked.
  EXPECT_EQ(document(song, JsonStyle::indented, "dir/tiny \"1\".sng"), expected);
}

// Compact style drops the blanks and line breaks between members but keeps the newline that closes
// the document.
TEST(JsonDocument, CompactIsOneLine) {
  // Three events take 12 bytes, which fit in one unit of 16. The entries up to slot 170 are
  // therefore 256 and the 100 after it are 257.
  const SongBuilder song = SongBuilder().streams(
      {{170, events({bar(1, METER_4_4), note(at(2), 60, 100, 2 * BEAT), end_track(1)})}});
  std::string songs;
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (k > 0) songs += ',';
    songs += blank_song_compact(k);
  }
  EXPECT_EQ(
      document(song, JsonStyle::compact, "p.sng"),
      "{\"format\":\"sngdump-json\",\"version\":2,\"file\":\"p.sng\","
      "\"header\":\"4B4F5247390001000000000000000000\",\"table\":[" +
          table({{256, 171}, {257, 100}}, ",") + "],\"songs\":[" + songs +
          "],\"streams\":[{\"slot\":170,\"kind\":\"pattern\",\"pattern\":0,\"position\":3718,"
          "\"ended_by\":\"end_of_track\",\"end_value\":1,\"events\":["
          "{\"bytes\":\"00600013\",\"type\":\"bar\",\"bar_index\":0,\"bar\":1,\"meter_code\":19,"
          "\"meter\":\"4/4\",\"pattern_mark\":0,\"pattern_number\":0,\"in_bar\":1,\"time\":0},"
          "{\"bytes\":\"60E4C078\",\"type\":\"note\",\"position\":96,\"velocity\":100,"
          "\"length\":192,\"note_number\":60,\"note\":\"C4\",\"tie\":null,\"in_bar\":1,"
          "\"time\":96}]}]}\n");
}

// Lines of the events the cases below use.
const std::string BAR_1 =
    R"(        {"bytes": "00600013", "type": "bar", "bar_index": 0, "bar": 1, "meter_code": 19, "meter": "4/4", "pattern_mark": 0, "pattern_number": 0, "in_bar": 1, "time": 0})";
// Like the bar's line, this has its indent but no comma or newline at the end, so that a case can
// place it in the middle of a list or last.
const std::string NOTE_1 =
    R"(        {"bytes": "60E4C078", "type": "note", "position": 96, "velocity": 100, "length": 192, "note_number": 60, "note": "C4", "tie": null, "in_bar": 1, "time": 96})";

// A stream can end in four ways: at an end of track, at an unrecognised event, at the end of its
// extent, or where the file stops. Events are 4 bytes, so four of them fill a 16-byte extent
// exactly, and a cut 10 bytes in leaves two whole events and half of a third, which is not listed.
TEST(JsonDocument, WhereEachStreamEnds) {
  const EventBytes BAR = bar(1, METER_4_4);
  const EventBytes NOTE = note(at(2), 60, 100, 2 * BEAT);
  // Entry 1 below entry 0: slot 0 has no extent, slot 1 starts 256 bytes
  // before the data start; both are used slots with no events.
  SongBuilder below = SongBuilder().streams({{0, events({BAR, NOTE})}});
  // Entry 1 is 240, 16 units below slot 0's 256, which puts slot 1 at 3718 - 256 = 3462. The
  // entries after it are all 241, and a slot whose entry equals the next one is unused, so no
  // further streams appear.
  below.entry(1, 0x00F0).entries(2, 270, 0x00F1);

  struct Case {
    const char* what;
    SongBuilder song;
    std::string streams;
  };
  // Stops before the position, where the cases begin to differ. Slot 0 is the first stream in all
  // of them but the one with no used slot.
  const std::string head =
      "  \"streams\": [\n    {\n      \"slot\": 0,\n      \"kind\": \"track\",\n"
      "      \"song\": 0,\n      \"track\": 1,\n";
  const std::vector<Case> cases = {
      {"no used slot", SongBuilder(), "  \"streams\": []\n}\n"},
      {"at its first end of track, which is not an event of it",
       SongBuilder().streams({{0, events({BAR, end_track(-1), NOTE, NOTE})}}),
       head +
           "      \"position\": 3718,\n      \"ended_by\": \"end_of_track\",\n"
           "      \"end_value\": -1,\n      \"events\": [\n" +
           BAR_1 + "\n      ]\n    }\n  ]\n}\n"},
      {"at an event of an unrecognised kind",
       SongBuilder().streams({{0, events({BAR, NOTE, KIND_40, NOTE})}}),
       head +
           "      \"position\": 3718,\n      \"ended_by\": \"unrecognised\",\n"
           "      \"events\": [\n" +
           BAR_1 + ",\n" + NOTE_1 + "\n      ]\n    }\n  ]\n}\n"},
      {"at the end of its extent, where the file ends too",
       SongBuilder().streams({{0, events({BAR, NOTE, NOTE, NOTE})}}),
       head +
           "      \"position\": 3718,\n      \"ended_by\": \"extent\",\n"
           "      \"events\": [\n" +
           BAR_1 + ",\n" + NOTE_1 + ",\n" + NOTE_1 + ",\n" + NOTE_1 + "\n      ]\n    }\n  ]\n}\n"},
      {"where the file ends inside the extent, two bytes into an event",
       SongBuilder().streams({{0, events({BAR, NOTE, NOTE, NOTE})}}).cut(DATA_START + 10),
       head +
           "      \"position\": 3718,\n      \"ended_by\": \"end_of_file\",\n"
           "      \"events\": [\n" +
           BAR_1 + ",\n" + NOTE_1 + "\n      ]\n    }\n  ]\n}\n"},
      {"with no extent, or before the data start", below,
       head + "      \"position\": 3718,\n      \"ended_by\": \"extent\",\n      \"events\": []\n"
              "    },\n    {\n      \"slot\": 1,\n      \"kind\": \"track\",\n"
              "      \"song\": 0,\n      \"track\": 2,\n      \"position\": 3462,\n"
              "      \"ended_by\": \"extent\",\n      \"events\": []\n    }\n  ]\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cutting off the front part keeps the table, which differs between cases, and the ten songs
    // out of the expected text.
    EXPECT_EQ(streams_part(document(c.song, JsonStyle::indented, "f.sng")), c.streams);
  }
}

// The member of a compact document that follows "name": and ends before
// ",next".
std::string member(const std::string& doc, const std::string& name, const std::string& next) {
  // The 3 covers two quotes and the colon: for file, the seven characters of "file": are skipped.
  // The closing quote in the pattern keeps name from matching name_bytes. The first match counts,
  // which for name is song 0. Both members must be present, in this order.
  const std::size_t from = doc.find("\"" + name + "\":") + name.size() + 3;
  // The value keeps its own quotes. A quote inside it is escaped with a backslash, so text within
  // the value cannot be taken for the start of the next member.
  return doc.substr(from, doc.find(",\"" + next + "\":", from) - from);
}

// The choice is made for the name as a whole. One invalid sequence makes every byte above ASCII an
// escape of its own value, even those of a valid character: in the name cut short at the end, C3
// A9 is a complete character and still becomes two escapes. Controls and 7F are escaped in valid
// names too.
TEST(JsonDocument, AFileNameIsTextWhereItIsValidUtf8) {
  struct Case {
    const char* what;
    std::string name;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"ASCII", "demo.sng", R"("demo.sng")"},
      {"two-byte character", "Mein Lied \xC3\xBC.sng", "\"Mein Lied \xC3\xBC.sng\""},
      {"four-byte character, a control, a quote", "\xF0\x9F\x8E\xB9\x01\"\x7F.sng",
       "\"\xF0\x9F\x8E\xB9\\u0001\\\"\\u007F.sng\""},
      {"a Latin-1 byte", "d\xE9mo.sng", R"("d\u00E9mo.sng")"},
      {"an overlong slash", "a\xC0\xAF.sng", R"("a\u00C0\u00AF.sng")"},
      {"a surrogate", "\xED\xA0\x80", R"("\u00ED\u00A0\u0080")"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\u00F4\u0090\u0080\u0080")"},
      {"cut short at the end", "\xC3\xA9\xE2\x82", R"("\u00C3\u00A9\u00E2\u0082")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The compact style is needed here because member looks for names and commas with no blanks
    // around them.
    EXPECT_EQ(member(document(SongBuilder(), JsonStyle::compact, c.name), "file", "header"),
              c.written);
  }
}

// Blanks are removed from the end alone: those in front and between words stay, and ten blanks
// leave an empty name. The six-byte case shows that trimming starts from the NUL and not from the
// end of the ten-byte field.
TEST(JsonDocument, ASongNameLosesTheBlanksThatPadItOnly) {
  struct Case {
    const char* stored;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"Ballad    ", R"("Ballad")"},
      {" a b  ", R"(" a b")"},  // then the NUL that ends it
      {"          ", R"("")"},
      {"Night Walk", R"("Night Walk")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A new builder for each case starts from the blank name again, so no bytes of the previous
    // case's name are left behind a shorter one.
    SongBuilder song;
    song.name(0, c.stored);
    const std::string doc = document(song, JsonStyle::compact, "f.sng");
    EXPECT_EQ(member(doc, "name", "name_bytes"), c.name);
  }
}

}  // namespace
}  // namespace sngdump
