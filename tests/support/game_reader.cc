#include "tests/support/game_reader.h"

#include <cstddef>
#include <string>

#include "platform/dos_names.h"
#include "tests/support/configurations.h"

namespace testing_support {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string small_letters(std::string_view name) {
  std::string small(name);
  for (char& c : small) c = platform::ascii_lower(c);
  return small;
}

// One trimmed line into the current section, which is null before the first
// header.
void read_line(GameView& view, GameKeys*& section, std::string_view line) {
  if (line.empty() || line.starts_with(";") || line.starts_with("//")) return;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    section = &view[small_letters(line.substr(1, line.size() - 2))];
    return;
  }
  std::size_t sign = line.find('=');
  if (section == nullptr || sign == std::string_view::npos) return;
  std::string_view key = trim(line.substr(0, sign));
  if (key.empty()) return;
  (*section)[small_letters(key)].emplace_back(trim(line.substr(sign + 1)));
}

// The characters that the game's loader reads: a file that starts with FF
// FE is UTF-16 with the low byte of each unit first, one that starts with
// FE FF and has an even size, with the high byte first. They stand here in
// UTF-8, an unpaired surrogate as the three bytes of its code point.
std::string characters_of(std::string_view file) {
  bool low_first = file.starts_with("\xFF\xFE");
  bool high_first = file.starts_with("\xFE\xFF") && file.size() % 2 == 0;
  if (!low_first && !high_first) return std::string(file);
  std::u16string units;
  for (std::size_t at = 2; at + 1 < file.size(); at += 2) {
    char16_t first = static_cast<unsigned char>(file[at]);
    char16_t second = static_cast<unsigned char>(file[at + 1]);
    units += static_cast<char16_t>(low_first ? first | second << 8
                                             : first << 8 | second);
  }
  return wtf8_of_units(units);
}

}  // namespace

GameView read_as_game(std::string_view file) {
  std::string characters = characters_of(file);
  std::string_view configuration = characters;
  GameView view;
  GameKeys* section = nullptr;
  std::size_t at = configuration.find_first_not_of("\r\n");
  while (at != std::string_view::npos) {
    std::size_t end = configuration.find_first_of("\r\n", at);
    read_line(view, section, trim(configuration.substr(at, end - at)));
    at = configuration.find_first_not_of("\r\n", end);
  }
  return view;
}

}  // namespace testing_support
