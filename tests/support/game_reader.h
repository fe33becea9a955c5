// How the game reads its configuration, modelled on what the game was seen
// to do: the yardstick for what the program writes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Section name, key name, the key's values in file order with repeats kept.
// The game merges names case-blind, so names stand here in small letters.
using GameKeys = std::map<std::string, std::vector<std::string>>;
using GameView = std::map<std::string, GameKeys>;

// The sections the game can reach, in a file of 8-bit text or of UTF-16
// after its mark; the names and values of UTF-16 stand in UTF-8.
GameView read_as_game(std::string_view file);

}  // namespace testing_support
