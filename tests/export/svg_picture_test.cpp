// Songs and patterns as SVG pictures, compared whole, or element by element
// for one kind of element, with documents worked out by hand.
#include <sngdump/export/svg_picture.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "song_builder.h"
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::EventBytes;
using support::SetupFields;
using support::SongBuilder;
using namespace support::build;

constexpr int METER_1_16 = 48;
constexpr int METER_2_16 = 49;

// The attributes that every text has.
constexpr std::string_view FONT = R"( font-family="sans-serif" font-size="11" fill="#222222")";

// <text x="X" y="Y" ...>TEXT</text>
std::string text(std::string_view x, std::string_view y, std::string_view words) {
  return "<text x=\"" + std::string(x) + "\" y=\"" + std::string(y) + "\"" + std::string(FONT) +
         ">" + std::string(words) + "</text>";
}

std::string song_svg(const SongBuilder& builder, int k, std::string_view file_name = "t.sng") {
  const std::unique_ptr<SongFile> file = builder.open();
  SongImage image;
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  PatternBank bank(image);
  std::string svg;
  {
    OutputSink out(svg);
    write_song_svg(image, bank, k, file_name, out);
  }
  return svg;
}

std::string pattern_svg(const SongBuilder& builder, int p, std::string_view file_name) {
  const std::unique_ptr<SongFile> file = builder.open();
  SongImage image;
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  std::string svg;
  {
    OutputSink out(svg);
    write_pattern_svg(image, p, file_name, out);
  }
  return svg;
}

// The lines of a document, each an element, joined as a document is.
std::string lines(std::initializer_list<std::string> elements) {
  std::string document;
  for (const std::string& element : elements) document += element + "\n";
  return document;
}

// The lines of a document that begin with one of the prefixes, in order.
std::string lines_starting(const std::string& document,
                           std::initializer_list<std::string_view> prefixes) {
  std::istringstream in(document);
  std::string found;
  for (std::string line; std::getline(in, line);) {
    for (const std::string_view prefix : prefixes) {
      if (line.starts_with(prefix)) {
        found += line + "\n";
        break;
      }
    }
  }
  return found;
}

// The lines of a document from the lane of data-slot S (or the pattern's
// lane) to its end tag.
std::string lane(const std::string& document, std::string_view head) {
  const std::size_t begin = document.find(std::string(head) + "\n");
  if (begin == std::string::npos) return "no " + std::string(head);
  const std::size_t end = document.find("</g>\n", begin);
  return document.substr(begin, end + 5 - begin);
}

// A song of one track in slot 0 (channel byte 0, A11) and nothing else.
SongBuilder one_track(std::initializer_list<EventBytes> track,
                      std::initializer_list<EventBytes> tempo_track = {}) {
  SongBuilder song;
  song.setup(0, 0, SetupFields{.program = 0, .volume = 100, .ctrlfilter = 0x80, .channel = 0});
  std::map<StreamSlot, Bytes> streams = {{song_track_slot(0, 0), stream(track)}};
  if (tempo_track.size() > 0) streams[song_track_slot(0, 16)] = stream(tempo_track);
  song.streams(streams);
  return song;
}

TEST(SvgPicture, ASongOfTwoLanesWhole) {
  // Slots 0 and 2 used, a bar of 4/4 in the tempo track at 120 a minute.
  SongBuilder song;
  song.name(0, "Tiny\x01   ");
  song.setup(0, 0, SetupFields{.program = 5, .ctrlfilter = 0x80, .channel = 2});
  song.setup(0, 2, SetupFields{.program = 70, .ctrlfilter = 0x80, .channel = 0});
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(at(1), 60, 100, BEAT)})},
                {song_track_slot(0, 2), stream({bar(1, METER_4_4), note(at(2), 72, 50, 2 * BEAT),
                                                note(at(3), 48, 126, BEAT)})},
                {song_track_slot(0, 16), stream({bar(1, METER_4_4), tempo(120)})}});
  // 384 ticks: 200 + 96 wide, and 20 more. Lane 0 (C4 alone) is 48 high,
  // lane 2 (C3 to C5, 25 keys) 3 * 25 + 18.
  EXPECT_EQ(
      song_svg(song, 0, "tiny.sng"),
      lines({
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="316" height="261" viewBox="0 0 316 261">)",
          "<title>tiny.sng song 0 Tiny?</title>",
          R"(<rect width="316" height="261" fill="#ffffff"/>)",
          R"(<line class="bar" data-bar="0" x1="200" y1="0" x2="200" y2="241" stroke="#999999"/>)",
          R"(<g class="lane" data-slot="0">)",
          R"(<rect class="note" data-key="60" data-start="0" data-end="96" data-velocity="100" x="200" y="114" width="24" height="3" fill="#1f77b4" fill-opacity="0.85"/>)",
          text("4", "114", "1 A16 ch 3"),
          text("4", "128", "C4-C4"),
          R"(<line class="edge" x1="0" y1="148" x2="316" y2="148" stroke="#c0c0c0"/>)",
          "</g>",
          R"(<g class="lane" data-slot="2">)",
          R"(<rect class="note" data-key="72" data-start="96" data-end="288" data-velocity="50" x="224" y="162" width="48" height="3" fill="#2ca02c" fill-opacity="0.58"/>)",
          R"(<rect class="note" data-key="48" data-start="192" data-end="288" data-velocity="126" x="248" y="234" width="24" height="3" fill="#2ca02c" fill-opacity="0.99"/>)",
          text("4", "162", "3 B17 ch 1"),
          text("4", "176", "C3-C5"),
          R"(<line class="edge" x1="0" y1="241" x2="316" y2="241" stroke="#c0c0c0"/>)",
          "</g>",
          text("202", "14", "1"),
          text("202", "28", "4/4"),
          R"(<polyline class="tempo" points="200,77.65 296,77.65" fill="none" stroke="#444444"/>)",
          text("202", "74.65", "120"),
          "</svg>",
      }));
}

TEST(SvgPicture, ASongWithoutLanesAndBarsTooShortForEveryText) {
  // Only the tempo track: twelve bars of 1/16, 6 wide each. Bar 5's number
  // would stand 24 right of bar 1's and is left out; bar 9's is 48 right.
  // No tempo event: 120.
  SongBuilder song;
  song.name(0, "Bars");
  Bytes tempo_track;
  for (int b = 1; b <= 12; ++b) {
    const EventBytes e = bar(b, METER_1_16);
    tempo_track.insert(tempo_track.end(), e.begin(), e.end());
  }
  song.streams({{song_track_slot(0, 16), tempo_track}});
  std::vector<std::string> expected = {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="292" height="120" viewBox="0 0 292 120">)",
      "<title>bars.sng song 0 Bars</title>", R"(<rect width="292" height="120" fill="#ffffff"/>)"};
  for (int b = 0; b < 12; ++b) {
    const std::string x = std::to_string(200 + 6 * b);
    expected.push_back("<line class=\"bar\" data-bar=\"" + std::to_string(b) + "\" x1=\"" + x +
                       "\" y1=\"0\" x2=\"" + x + "\" y2=\"100\" stroke=\"" +
                       (b % 4 == 0 ? "#999999" : "#cccccc") + "\"/>");
  }
  for (
      const std::string& element :
      {text("202", "14", "1"), text("202", "28", "1/16"), text("250", "14", "9"),
       std::string(
           R"(<polyline class="tempo" points="200,77.65 272,77.65" fill="none" stroke="#444444"/>)"),
       text("202", "74.65", "120"), std::string("</svg>")}) {
    expected.push_back(element);
  }
  std::string document;
  for (const std::string& element : expected) document += element + "\n";
  EXPECT_EQ(song_svg(song, 0, "bars.sng"), document);
}

TEST(SvgPicture, NotesOfALane) {
  struct Case {
    const char* what;
    std::initializer_list<EventBytes> track;
    std::string notes;  // the lane's note elements
    std::string keys;   // the second line of its label
  };
  const Case cases[] = {
      {"a tie chain over three bars is one note",
       {bar(1, METER_4_4), note(at(3), 64, 80, TIE_SHORT), bar(2, METER_4_4),
        note(TIE_POSITION, 64, 80, TIE_SHORT), bar(3, METER_4_4),
        note(TIE_POSITION, 64, 80, EIGHTH)},
       lines(
           {R"(<rect class="note" data-key="64" data-start="192" data-end="816" data-velocity="80" x="248" y="114" width="156" height="3" fill="#1f77b4" fill-opacity="0.74"/>)"}),
       text("4", "128", "E4-E4")},
      {"a note of no length is 2 wide",
       {bar(1, METER_4_4), note(at(2), 62, 64, 0)},
       lines(
           {R"(<rect class="note" data-key="62" data-start="96" data-end="96" data-velocity="64" x="224" y="114" width="2" height="3" fill="#1f77b4" fill-opacity="0.65"/>)"}),
       text("4", "128", "D4-D4")},
      {"keys 0 and 127: the highest at the top, a note shorter than 8 ticks 2 wide",
       {bar(1, METER_4_4), note(0, 0, 126, 10), note(4, 127, 2, 1)},
       lines(
           {R"(<rect class="note" data-key="0" data-start="0" data-end="10" data-velocity="126" x="200" y="495" width="2.5" height="3" fill="#1f77b4" fill-opacity="0.99"/>)",
            R"(<rect class="note" data-key="127" data-start="4" data-end="5" data-velocity="2" x="201" y="114" width="2" height="3" fill="#1f77b4" fill-opacity="0.31"/>)"}),
       text("4", "128", "C-1-G9")},
      {"in the order of their note-ons, overlaps ended",
       {bar(1, METER_4_4), note(at(2), 60, 100, BEAT), note(at(1), 60, 100, 200),
        note(at(2), 60, 100, 10)},
       lines(
           {R"(<rect class="note" data-key="60" data-start="0" data-end="96" data-velocity="100" x="200" y="114" width="24" height="3" fill="#1f77b4" fill-opacity="0.85"/>)",
            R"(<rect class="note" data-key="60" data-start="96" data-end="96" data-velocity="100" x="224" y="114" width="2" height="3" fill="#1f77b4" fill-opacity="0.85"/>)",
            R"(<rect class="note" data-key="60" data-start="96" data-end="106" data-velocity="100" x="224" y="114" width="2.5" height="3" fill="#1f77b4" fill-opacity="0.85"/>)"}),
       text("4", "128", "C4-C4")},
      {"velocity 0 plays as 1",
       {bar(1, METER_4_4), note(0, 60, 0, 24)},
       lines(
           {R"(<rect class="note" data-key="60" data-start="0" data-end="24" data-velocity="1" x="200" y="114" width="6" height="3" fill="#1f77b4" fill-opacity="0.31"/>)"}),
       text("4", "128", "C4-C4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string document = song_svg(one_track(c.track), 0);
    EXPECT_EQ(lines_starting(document, {"<rect class=\"note\""}), c.notes);
    EXPECT_EQ(lines_starting(document, {"<text x=\"4\" y=\"128\""}), c.keys + "\n");
  }
}

TEST(SvgPicture, ALaneWithoutNotesAndTempoSteps) {
  // Slot 0 sets a tempo at 0 and plays nothing; the tempo track's tempos at
  // 0 come after it, and the last of them (120) is the tempo at the start.
  // 90 at 96 is too near 0 for a text, 90 again at 192 is no change, 150 at
  // 288 gets one, 60 at 384 is too near it; 100 at 895 lies past the end
  // of the picture (768).
  const std::string document =
      song_svg(one_track({tempo(200)}, {bar(1, METER_4_4), tempo(100), tempo(120), tempo(90, at(2)),
                                        tempo(90, at(3)), tempo(150, at(4)), bar(2, METER_4_4),
                                        tempo(60), tempo(100, 511)}),
               0);
  EXPECT_EQ(lane(document, R"(<g class="lane" data-slot="0">)"),
            lines({R"(<g class="lane" data-slot="0">)", text("4", "114", "1 A11 ch 1"),
                   R"(<line class="edge" x1="0" y1="148" x2="412" y2="148" stroke="#c0c0c0"/>)",
                   "</g>"}));
  EXPECT_EQ(
      lines_starting(document, {"<polyline", "<text x=\"202\" y=\"74", "<text x=\"274\""}),
      lines(
          {R"(<polyline class="tempo" points="200,77.65 224,77.65 224,83.76 248,83.76 248,83.76 272,83.76 272,71.53 296,71.53 296,89.88 392,89.88" fill="none" stroke="#444444"/>)",
           text("202", "74.65", "120"), text("274", "68.53", "150")}));
}

TEST(SvgPicture, APatternCallWithMark3OnTheDrums) {
  // Slot 0 plays on channel 10 (its channel byte 0x19, AND 0x0F): its notes
  // are dark. Bar 2 calls pattern 4 with "(H)": its tied note is held to the
  // end of the calling bar. The picture is 200 + 192 + 20 wide.
  SongBuilder song;
  song.setup(0, 0, SetupFields{.program = 0, .ctrlfilter = 0x80, .channel = 0x19});
  song.streams(
      {{song_track_slot(0, 0), stream({bar(1, METER_4_4), bar(2, METER_4_4, PATTERN_H, 4)})},
       {FIRST_PATTERN_SLOT + 4,
        stream({bar(1, METER_4_4), note(at(1), 36, 100, 24), note(at(2), 38, 100, TIE_SHORT)})}});
  EXPECT_EQ(
      lane(song_svg(song, 0), R"(<g class="lane" data-slot="0">)"),
      lines({
          R"(<g class="lane" data-slot="0">)",
          R"(<rect class="call" data-bar="1" data-pattern="4" x="296" y="100" width="96" height="48" fill="#fff3c4" fill-opacity="0.8"/>)",
          text("298", "111", "P04(H)"),
          R"(<rect class="note" data-key="36" data-start="384" data-end="408" data-velocity="100" x="296" y="120" width="6" height="3" fill="#222222" fill-opacity="0.85"/>)",
          R"(<rect class="note" data-key="38" data-start="480" data-end="768" data-velocity="100" x="320" y="114" width="72" height="3" fill="#222222" fill-opacity="0.85"/>)",
          text("4", "114", "1 A11 ch 10"),
          text("4", "128", "C2-D2"),
          R"(<line class="edge" x1="0" y1="148" x2="412" y2="148" stroke="#c0c0c0"/>)",
          "</g>",
      }));
}

TEST(SvgPicture, MeterChangesAndTheGridContinuedWithItsLastMeter) {
  // The tempo track's grid: 4/4, 4/4, 3/4, 3/4, 3/4, 6/8, ending at 1920.
  // Slot 0's note in its own bar 7 ends at 2400: two more bars of 6/8 start
  // before it (1920 and 2208), the next (2496) does not.
  const std::string document =
      song_svg(one_track({bar(1, METER_4_4), bar(7, METER_4_4), note(0, 60, 100, BEAT)},
                         {bar(1, METER_4_4), bar(2, METER_4_4), bar(3, METER_3_4),
                          bar(4, METER_3_4), bar(5, METER_3_4), bar(6, METER_6_8)}),
               0);
  std::string bar_lines;
  const int starts[] = {0, 384, 768, 1056, 1344, 1632, 1920, 2208};
  for (int b = 0; b < 8; ++b) {
    const std::string x = std::to_string(200 + starts[b] / 4);
    bar_lines += "<line class=\"bar\" data-bar=\"" + std::to_string(b) + "\" x1=\"" + x +
                 "\" y1=\"0\" x2=\"" + x + "\" y2=\"148\" stroke=\"" +
                 (b == 0 || b == 4 ? "#999999" : "#cccccc") + "\"/>\n";
  }
  EXPECT_EQ(lines_starting(document, {"<line class=\"bar\""}), bar_lines);
  EXPECT_EQ(lines_starting(document, {"<text x=\"202\" y=\"", "<text x=\"394\"", "<text x=\"538\"",
                                      "<text x=\"610\""}),
            lines({text("202", "14", "1"), text("202", "28", "4/4"), text("394", "28", "3/4"),
                   text("538", "14", "5"), text("610", "28", "6/8"), text("202", "74.65", "120")}));
  EXPECT_TRUE(document.starts_with(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="820" height="168" viewBox="0 0 820 168">)"));
}

TEST(SvgPicture, PatternCallsInTheCallingTracksOwnGridAndTheEndOfTheLatestCallingBar) {
  // The tempo track's grid is two bars of 4/4 (to 768); slot 0 counts four
  // bars of 3/4 (to 1152). Its bar 2 names pattern 100, which calls
  // nothing; bar 3 calls pattern 2, whose note is cut at the calling bar's
  // end; bar 4 calls pattern 7, which has no events. The calls stand where
  // slot 0's own bars do, and the picture runs to the end of the last, the
  // grid continued in 4/4 (a bar at 768, none at 1152).
  SongBuilder song;
  song.setup(0, 0, SetupFields{.program = 0, .ctrlfilter = 0x80, .channel = 0});
  song.streams({{song_track_slot(0, 0),
                 stream({bar(1, METER_3_4), bar(2, METER_3_4, PATTERN, 100),
                         bar(3, METER_3_4, PATTERN_ALSO, 2), bar(4, METER_3_4, PATTERN, 7)})},
                {song_track_slot(0, 16), stream({bar(1, METER_4_4), bar(2, METER_4_4)})},
                {FIRST_PATTERN_SLOT + 2, stream({bar(1, METER_4_4), note(0, 48, 100, 300)})}});
  const std::string document = song_svg(song, 0);
  EXPECT_EQ(
      lines_starting(document, {"<svg", "<line class=\"bar\""}),
      lines({
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="508" height="168" viewBox="0 0 508 168">)",
          R"(<line class="bar" data-bar="0" x1="200" y1="0" x2="200" y2="148" stroke="#999999"/>)",
          R"(<line class="bar" data-bar="1" x1="296" y1="0" x2="296" y2="148" stroke="#cccccc"/>)",
          R"(<line class="bar" data-bar="2" x1="392" y1="0" x2="392" y2="148" stroke="#cccccc"/>)",
      }));
  EXPECT_EQ(
      lane(document, R"(<g class="lane" data-slot="0">)"),
      lines({
          R"(<g class="lane" data-slot="0">)",
          R"(<rect class="call" data-bar="2" data-pattern="2" x="344" y="100" width="72" height="48" fill="#fff3c4" fill-opacity="0.8"/>)",
          text("346", "111", "P02"),
          R"(<rect class="call" data-bar="3" data-pattern="7" x="416" y="100" width="72" height="48" fill="#fff3c4" fill-opacity="0.8"/>)",
          text("418", "111", "P07"),
          R"(<rect class="note" data-key="48" data-start="576" data-end="864" data-velocity="100" x="344" y="114" width="72" height="3" fill="#1f77b4" fill-opacity="0.85"/>)",
          text("4", "114", "1 A11 ch 1"),
          text("4", "128", "C3-C3"),
          R"(<line class="edge" x1="0" y1="148" x2="508" y2="148" stroke="#c0c0c0"/>)",
          "</g>",
      }));
}

TEST(SvgPicture, WithoutBarEventsTheGridIsOneBarOf4_4) {
  // No stream opens a bar: the picture runs to the end of that bar, or to
  // the end of a note past it, another bar of 4/4 starting before it.
  struct Case {
    const char* what;
    int length;  // of the one note, at 0
    std::string head;
  };
  const std::string one_bar =
      R"(<line class="bar" data-bar="0" x1="200" y1="0" x2="200" y2="148" stroke="#999999"/>)";
  const Case cases[] = {
      {"a note within the bar", 100,
       lines({
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="316" height="168" viewBox="0 0 316 168">)",
           one_bar,
       })},
      {"a note past it", 500,
       lines({
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="345" height="168" viewBox="0 0 345 168">)",
           one_bar,
           R"(<line class="bar" data-bar="1" x1="296" y1="0" x2="296" y2="148" stroke="#cccccc"/>)",
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string document = song_svg(one_track({note(0, 60, 100, c.length)}), 0);
    EXPECT_EQ(lines_starting(document, {"<svg", "<line class=\"bar\""}), c.head);
    EXPECT_EQ(lines_starting(document, {"<text x=\"202\" y=\"28\""}),
              text("202", "28", "4/4") + "\n");
  }
}

TEST(SvgPicture, AMeterWhereItDiffersFromTheBarBeforeWhenThereIsRoom) {
  // Bars of 1/16, 2/16, 2/16, 2/16, 1/16, 1/16 (6 and 12 wide). The change
  // to 2/16 at x 206 is too near the 1/16 at 200 and is not drawn; bar 5
  // (x 242) differs from the 2/16 before it and is drawn, although the
  // last meter drawn was 1/16 too.
  const std::string document = song_svg(
      one_track({bar(1, METER_1_16)}, {bar(1, METER_1_16), bar(2, METER_2_16), bar(3, METER_2_16),
                                       bar(4, METER_2_16), bar(5, METER_1_16), bar(6, METER_1_16)}),
      0);
  EXPECT_EQ(lines_starting(document, {"<text x=\"2"}),
            lines({text("202", "14", "1"), text("202", "28", "1/16"), text("244", "14", "5"),
                   text("244", "28", "1/16"), text("202", "74.65", "120")}));
}

TEST(SvgPicture, TheTempoLineTakesTheEventsUpToTheEndOfThePicture) {
  // The picture ends at 384, the end of bar 1: the tempo at 384 is drawn,
  // with its text; the one at 385 is not.
  const std::string document = song_svg(
      one_track({bar(1, METER_4_4)}, {bar(1, METER_4_4), tempo(90, 384), tempo(150, 385)}), 0);
  EXPECT_EQ(
      lines_starting(document, {"<polyline", "<text x=\"202\" y=\"74", "<text x=\"298\""}),
      lines(
          {R"(<polyline class="tempo" points="200,77.65 296,77.65 296,83.76 296,83.76" fill="none" stroke="#444444"/>)",
           text("202", "74.65", "120"), text("298", "80.76", "90")}));
}

TEST(SvgPicture, APatternAloneWhole) {
  // Pattern 3: two bars of 3/4, a tie joined across them, no tempo: 120.
  SongBuilder song;
  song.streams(
      {{FIRST_PATTERN_SLOT + 3, stream({bar(1, METER_3_4), note(at(3), 36, 100, TIE_SHORT),
                                        bar(2, METER_3_4), note(TIE_POSITION, 36, 100, EIGHTH)})}});
  EXPECT_EQ(
      pattern_svg(song, 3, "p.sng"),
      lines({
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="364" height="168" viewBox="0 0 364 168">)",
          "<title>p.sng pattern 3</title>",
          R"(<rect width="364" height="168" fill="#ffffff"/>)",
          R"(<line class="bar" data-bar="0" x1="200" y1="0" x2="200" y2="148" stroke="#999999"/>)",
          R"(<line class="bar" data-bar="1" x1="272" y1="0" x2="272" y2="148" stroke="#cccccc"/>)",
          R"(<g class="lane" data-pattern="3">)",
          R"(<rect class="note" data-key="36" data-start="192" data-end="336" data-velocity="100" x="248" y="114" width="36" height="3" fill="#1f77b4" fill-opacity="0.85"/>)",
          text("4", "114", "PATTERN 3"),
          text("4", "128", "C2-C2"),
          R"(<line class="edge" x1="0" y1="148" x2="364" y2="148" stroke="#c0c0c0"/>)",
          "</g>",
          text("202", "14", "1"),
          text("202", "28", "3/4"),
          R"(<polyline class="tempo" points="200,77.65 344,77.65" fill="none" stroke="#444444"/>)",
          text("202", "74.65", "120"),
          "</svg>",
      }));
}

TEST(SvgPicture, FileAndSongNamesEscapedAsXmlWants) {
  struct Case {
    const char* what;
    std::string file;
    std::string name;
    std::string title;
  };
  const Case cases[] = {
      {"markup", "a&b<c>\"d'.sng", "<R&B>", "a&amp;b&lt;c&gt;&quot;d'.sng song 0 &lt;R&amp;B&gt;"},
      {"bytes outside printable ASCII", "Sch\xc3\xb6n\t.sng", "Caf\xe9\x01\x7f",
       "Sch??n?.sng song 0 Caf???"},
      {"the blanks that pad a name", "t.sng", "Ballad    ", "t.sng song 0 Ballad"},
      {"a name of all ten bytes", "t.sng", "ABCDEFGHIJ", "t.sng song 0 ABCDEFGHIJ"},
      {"no name", "t.sng", "", "t.sng song 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBuilder song = one_track({note(0, 60, 100, 10)});
    song.name(0, c.name);
    EXPECT_EQ(lines_starting(song_svg(song, 0, c.file), {"<title>"}),
              "<title>" + c.title + "</title>\n");
  }
}

}  // namespace
}  // namespace sngdump
