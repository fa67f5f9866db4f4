// What the programs and the import take from a file's name.
#pragma once

#include <string_view>

namespace sngdump {

// The base name of path without its directories and its last extension
// ("songs/demo.sng" gives "demo"): slashes at the end are no part of the
// name ("songs/" gives "songs"), and a name whose only dot is its first
// character keeps it (".sng" stays ".sng").
constexpr std::string_view file_stem(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

}  // namespace sngdump
