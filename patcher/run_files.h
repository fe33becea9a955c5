// The files of the patch run: their numbers, and the names that its
// commands write. The first backup borrows the configuration's number, and
// the work file's while it is checked against the configuration; it gives
// them back before the scan takes them. The look for a cut install scans
// the previous copy under the configuration's number.
#pragma once

#include <string_view>

namespace patcher {

inline constexpr int kConfigurationFile = 1;  // rune.ini
inline constexpr int kWorkFile = 2;           // kvo_rune.ini
inline constexpr int kFirstBackupFile = kConfigurationFile;  // kvb_rune.bak
inline constexpr int kPreviousCopyFile = kConfigurationFile;  // kvb_rune.ini

// The files that the commands write, looked at before each copy: where the
// interpreter opens a name wherever it leads (cmd.exe), a folder or a link
// at one of them could send the copy, and the configuration, elsewhere.
inline constexpr std::string_view kCommandTargets[] = {
    "kvb_rune.bak", "kvb_rune.ini", "rune.ini"};

}  // namespace patcher
