/*
 * Turns raw bytes into element text in one pass, handing the sink either an entity or a single
 * character for each byte.
 */
#include <sngdump/export/xml_writer.h>

#include <sngdump/songfile/song_name.h>

namespace sngdump {

void write_xml_text(OutputSink& out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      // Text already escaped is escaped again: "&lt;" goes out as "&amp;lt;".
      case '&':
        out.write("&amp;");
        break;
      case '<':
        out.write("&lt;");
        break;
      case '>':
        out.write("&gt;");
        break;
      case '"':
        out.write("&quot;");
        break;
      default:
        out.put(printable_char(byte));
        break;
    }
  }
}

}  // namespace sngdump
