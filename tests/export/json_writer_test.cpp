// The streaming JSON writer: escaping of every byte, the two styles and the
// three layouts, numbers at their limits, and output that streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <sngdump/export/json_writer.h>
#include <sngdump/io/output_sink.h>

namespace sngdump {
namespace {

// Hands the writing function a fresh writer and returns the whole document. The callback writes
// only values; the newline that ends each expected text appears once finish() has run, so finish()
// must follow the last value.
std::string written(JsonStyle style, void (*write)(JsonWriter&)) {
  std::string text;
  {
    // The inner block destroys the writer, then the sink, before the text they write into is
    // returned.
    OutputSink out(text);
    JsonWriter json(out, style);
    write(json);
    json.finish();
  }
  return text;
}

// Makes one string the whole document, so the result is just the quoted, escaped bytes and the
// final newline.
std::string string_of(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  OutputSink out(text);
  JsonWriter json(out, JsonStyle::compact);
  json.string(bytes);
  json.finish();
  return text;
}

TEST(JsonWriter, EveryByteValueOutsidePrintableAsciiIsEscapedByItsValue) {
  std::vector<std::uint8_t> every;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<std::uint8_t>(b));

  std::string expected = "\"";
  // An escape takes six characters and a terminating NUL, seven of the eight bytes.
  char escape[8];
  for (int b = 0x00; b < 0x20; ++b) {
    std::snprintf(escape, sizeof escape, "\\u%04X", b);
    expected += escape;
  }
  // Printable ASCII as it is, but the quote and the backslash.
  expected +=
      " !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  for (int b = 0x7F; b < 0x100; ++b) {
    std::snprintf(escape, sizeof escape, "\\u%04X", b);
    expected += escape;
  }
  expected += "\"\n";
  EXPECT_EQ(string_of(every), expected);
}

TEST(JsonWriter, NamesWithNulQuotesAndBackslashes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string json;
  };
  // A NUL inside the bytes doesn't end the string, line feed and tab take the four-digit form
  // rather than \n and \t, and the slash stays unescaped.
  const std::vector<Case> cases = {
      {{}, "\"\"\n"},
      {{'A', 0x00, 'B'}, "\"A\\u0000B\"\n"},
      {{'"', 'Q', '"'}, "\"\\\"Q\\\"\"\n"},
      {{'\\', '\\', 'n'}, "\"\\\\\\\\n\"\n"},
      {{'C', ':', '\\', 0x0A, 0x09, 0xE9, '/'}, "\"C:\\\\\\u000A\\u0009\\u00E9/\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(string_of(c.bytes), c.json);
}

// A document with every kind of value and every layout, nested.
void every_layout(JsonWriter& json) {
  json.begin_object();
  json.field("n", std::int64_t{-1});
  // The lowest value has no positive counterpart in 64 bits, so a writer that negated it before
  // printing digits would overflow.
  json.field("min", std::numeric_limits<std::int64_t>::min());
  json.field("max", std::numeric_limits<std::int64_t>::max());
  json.field("zero", 0);
  json.field("yes", true);
  json.field("no", false);
  json.key("none");
  json.null();
  json.key("hex");
  json.hex(std::vector<std::uint8_t>{0x00, 0x4B, 0xAF, 0xFF});
  json.key("empty_block");
  // An empty array closes as [] even in block layout, with no line break between the brackets.
  json.begin_array();
  json.end_array();
  json.key("pair");
  json.begin_array(JsonLayout::line);
  json.number(1);
  json.string(std::string_view("two"));
  json.end_array();
  json.key("lines");
  json.begin_array();
  for (int i = 0; i < 2; ++i) {
    // Containers inside a line stay on that line, whatever they ask for.
    json.begin_object(JsonLayout::line);
    json.field("i", i);
    json.key("inner");
    json.begin_array();
    json.begin_object();
    json.end_object();
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.key("block");
  // Same default layout as "inner" above, but no line encloses it, so in the indented style its
  // object and field get lines of their own.
  json.begin_array();
  json.begin_object();
  json.field("a", 1);
  json.end_object();
  json.end_array();
  json.end_object();
}

TEST(JsonWriter, IndentedStyle) {
  EXPECT_EQ(written(JsonStyle::indented, every_layout),
            R"({
  "n": -1,
  "min": -9223372036854775808,
  "max": 9223372036854775807,
  "zero": 0,
  "yes": true,
  "no": false,
  "none": null,
  "hex": "004BAFFF",
  "empty_block": [],
  "pair": [1, "two"],
  "lines": [
    {"i": 0, "inner": [{}]},
    {"i": 1, "inner": [{}]}
  ],
  "block": [
    {
      "a": 1
    }
  ]
}
)");
}

TEST(JsonWriter, CompactStyleIsOneLine) {
  EXPECT_EQ(written(JsonStyle::compact, every_layout),
            "{\"n\":-1,\"min\":-9223372036854775808,\"max\":9223372036854775807,\"zero\":0,"
            "\"yes\":true,\"no\":false,\"none\":null,\"hex\":\"004BAFFF\",\"empty_block\":[],"
            "\"pair\":[1,\"two\"],\"lines\":[{\"i\":0,\"inner\":[{}]},{\"i\":1,\"inner\":[{}]}],"
            "\"block\":[{\"a\":1}]}\n");
}

TEST(JsonWriter, OutputReachesTheSinkBeforeTheDocumentEnds) {
  std::string text;
  OutputSink out(text);
  JsonWriter json(out, JsonStyle::compact);
  json.begin_array();
  std::string expected = "[";
  for (int i = 0; i < 20000; ++i) {
    json.number(i);
    if (i > 0) expected += ',';
    expected += std::to_string(i);
  }
  // Written straight into the sink: all of it but the last number, whose
  // room the sink hands over with its next call.
  EXPECT_GT(text.size(), expected.size() - 6);
  // Compares as much as has arrived, so the check holds wherever the sink stands.
  EXPECT_EQ(text, expected.substr(0, text.size()));

  // A string longer than the sink's buffer goes out whole and in order.
  const std::string long_text(70000, 'x');
  json.string(std::string_view(long_text));
  json.end_array();
  json.finish();
  // The sink is still alive here, so finish() alone must have brought out everything.
  EXPECT_EQ(text, expected + ",\"" + long_text + "\"]\n");
}

// Objects on one line: an empty one, one longer than the room a line is
// written in, and values too long for that room.
void lines(JsonWriter& json) {
  static constexpr JsonName N{"n"};
  static constexpr JsonName TEXT{"text"};
  static constexpr JsonName HEX{"hex"};
  static constexpr JsonName NONE{"none"};
  json.begin_array();
  json.begin_line();
  json.end_line();
  json.begin_line();
  // Each number is 20 characters long, so the thirty fields take about 800 characters when
  // indented. The repeated name is written every time; the writer doesn't merge duplicates.
  for (int i = 0; i < 30; ++i) json.line_number(N, std::numeric_limits<std::int64_t>::min() + i);
  json.line_null(NONE);
  json.end_line();
  json.begin_line();
  // The two bytes that need escaping come last, after a long plain run: 102 bytes become 108
  // characters between the quotes.
  json.line_string(TEXT, std::string(100, 'q') + "\"\x01");
  json.line_hex(HEX, std::vector<std::uint8_t>(70, 0xA5));
  // Short values after long ones show that the line goes on in order once a long value has been
  // written.
  json.line_string(TEXT, "C#4");
  json.line_hex(HEX, std::vector<std::uint8_t>{0x0F, 0xF0});
  json.end_line();
  json.end_array();
}

TEST(JsonWriter, ObjectsOnOneLineOfAnyLength) {
  for (const JsonStyle style : {JsonStyle::indented, JsonStyle::compact}) {
    const bool indented = style == JsonStyle::indented;
    const std::string colon = indented ? ": " : ":";
    const std::string comma = indented ? ", " : ",";
    std::string numbers;
    for (int i = 0; i < 30; ++i) {
      numbers +=
          "\"n\"" + colon + std::to_string(std::numeric_limits<std::int64_t>::min() + i) + comma;
    }
    std::string hex;
    for (int i = 0; i < 70; ++i) hex += "A5";
    // Rows sit one level inside the array, hence two spaces. The comma before a row is a bare ","
    // in both styles, because the blank in comma belongs only between fields of one line.
    const std::string row_break = indented ? "\n  " : "";
    const std::string expected =
        "[" + row_break + "{}," + row_break + "{" + numbers + "\"none\"" + colon + "null}," +
        row_break + "{\"text\"" + colon + "\"" + std::string(100, 'q') + "\\\"\\u0001\"" + comma +
        "\"hex\"" + colon + "\"" + hex + "\"" + comma + "\"text\"" + colon + "\"C#4\"" + comma +
        "\"hex\"" + colon + "\"0FF0\"}" + (indented ? "\n" : "") + "]\n";
    EXPECT_EQ(written(style, lines), expected) << (indented ? "indented" : "compact");
  }
}

}  // namespace
}  // namespace sngdump
