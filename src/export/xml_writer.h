// A small writer of XML elements, straight into an output sink's buffer as
// they come: a tag with its attributes, text, an end tag.
//
// The attributes a picture writes are numbers and words of its own, so a
// tag is written into room reserved at once for it and handed to the sink
// when it is whole. Text is taken as bytes: '&', '<', '>' and '"' are
// written as "&amp;", "&lt;", "&gt;" and "&quot;", and every byte outside
// printable ASCII (0x20..0x7E) as '?', so that any name gives well-formed
// XML of ASCII alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include <sngdump/format/digits.h>
#include <sngdump/io/output_sink.h>

namespace sngdump {

class XmlTag {
 public:
  // The most bytes of one tag: its name, the names and values of its
  // attributes, and its end.
  static constexpr std::size_t ROOM = 512;

  // Begins the tag of an element named name.
  XmlTag(OutputSink& out, std::string_view name)
      : out_(out), begin_(out.reserve(ROOM)), at_(begin_) {
    *at_++ = '<';
    piece(name);
  }

  // An attribute whose value is a word of the writer's own, which needs no
  // escaping.
  XmlTag& word(std::string_view name, std::string_view value) {
    head(name);
    piece(value);
    *at_++ = '"';
    return *this;
  }

  // An attribute whose value is a whole number.
  XmlTag& number(std::string_view name, std::int64_t value) {
    head(name);
    at_ = write_decimal(at_, value);
    *at_++ = '"';
    return *this;
  }

  // An attribute whose value is a number of hundredths, written with at most
  // two places ("77.65", "24").
  XmlTag& hundredths(std::string_view name, std::int64_t value) {
    head(name);
    at_ = write_hundredths(at_, value);
    *at_++ = '"';
    return *this;
  }

  // An attribute whose value is numbers of hundredths apart by blanks, as a
  // viewBox is written.
  XmlTag& hundredths(std::string_view name, std::initializer_list<std::int64_t> values) {
    head(name);
    bool first = true;
    for (const std::int64_t value : values) {
      if (!first) *at_++ = ' ';
      first = false;
      at_ = write_hundredths(at_, value);
    }
    *at_++ = '"';
    return *this;
  }

  // Ends the tag of an element without content: "/>" and a line break.
  void empty() { end("/>\n"); }

  // Ends a start tag whose content follows at once: ">".
  void open() { end(">"); }

  // Ends a start tag whose content begins on the next line: ">" and a line
  // break.
  void open_block() { end(">\n"); }

 private:
  void piece(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void head(std::string_view name) {
    *at_++ = ' ';
    piece(name);
    *at_++ = '=';
    *at_++ = '"';
  }
  void end(std::string_view text) {
    piece(text);
    out_.commit(static_cast<std::size_t>(at_ - begin_));
  }

  OutputSink& out_;
  char* begin_;
  char* at_;
};

// Writes bytes as the text of an element, escaped as above.
void write_xml_text(OutputSink& out, std::span<const std::uint8_t> bytes);
inline void write_xml_text(OutputSink& out, std::string_view text) {
  write_xml_text(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Writes the end tag of an element named name and a line break.
inline void write_xml_end(OutputSink& out, std::string_view name) {
  char* const begin = out.reserve(name.size() + 4);
  char* at = begin;
  *at++ = '<';
  *at++ = '/';
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '>';
  *at++ = '\n';
  out.commit(static_cast<std::size_t>(at - begin));
}

}  // namespace sngdump
