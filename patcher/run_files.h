// The file numbers of the patch run. The first backup borrows the
// configuration's number, and the work file's while it is checked against
// the configuration; it gives them back before the scan takes them. The
// look for a cut install scans the previous copy under the configuration's
// number.
#pragma once

namespace patcher {

inline constexpr int kConfigurationFile = 1;  // rune.ini
inline constexpr int kWorkFile = 2;           // kvo_rune.ini
inline constexpr int kFirstBackupFile = kConfigurationFile;  // kvb_rune.bak
inline constexpr int kPreviousCopyFile = kConfigurationFile;  // kvb_rune.ini

}  // namespace patcher
