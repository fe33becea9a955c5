// DOS names as both sides of the platform interface read them: the letters
// A to Z and a to z are the same letters, "\" and "/" separate components,
// and a letter with ":" in front of a name is its drive. Nothing else is
// folded: bytes 80h to FFh stay as they are.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform {

constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same bytes but for the case of the letters A to Z.
inline bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

// Whether the name starts with a drive: a letter and ":".
constexpr bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && ascii_lower(name[0]) >= 'a' &&
         ascii_lower(name[0]) <= 'z';
}

// The parts between the separators, in order; empty parts stay, so a name
// that starts at the root begins with an empty part.
inline std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    parts.push_back(name.substr(start, end - start));
    if (end == name.size()) return parts;
    start = end + 1;
  }
}

}  // namespace platform
