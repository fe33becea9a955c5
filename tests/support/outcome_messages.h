// The program's outcome messages as they reach a redirected standard output.
#pragma once

#include <regex>
#include <string>

namespace testing_support {

inline const std::string kUpdated =
    "Success! Rune.ini file was updated correctly\r\n";
inline const std::string kAlreadyPresent =
    "Rune.ini file already had the required line, no changes were made\r\n";
inline const std::string kNotFound =
    "ERROR: An unknown error occured\r\n"
    "No changes were made, required line was not found.\r\n"
    "Make sure you are running this program from the Rune\\System directory\r\n"
    "and that Rune.ini exists in the same directory as this program.\r\n"
    "\r\n"
    "If that's not the problem, you'll have to make the change manually.\r\n";
// Said once a second run has waited for the folder for a second.
inline const std::string kWaitingForTheFolder =
    "Waiting for another run in this folder to end...\r\n";
inline const std::string kBackupNotMade =
    "ERROR: The backup kvb_rune.bak could not be made, no changes were "
    "made.\r\n";
inline const std::string kNoPreviousCopy =
    "ERROR: Rune.ini could not be updated, kvb_rune.ini may be read-only or "
    "the disk may be full.\r\n"
    "The updated configuration was kept in kvo_rune.ini.\r\n";
inline const std::string kNotInstalled =
    "ERROR: Rune.ini could not be updated, it may be read-only or the disk "
    "may be full.\r\n"
    "The updated configuration was kept in kvo_rune.ini.\r\n";

// The output with the segment of every report's address shown as ****: the
// segment is where the program was loaded, which differs from run to run.
// The offset, the failing call's line in the patch run's listing, stays.
inline std::string masked_segment(const std::string& output) {
  static const std::regex kSegment("at address [0-9A-F]{4}:");
  return std::regex_replace(output, kSegment, "at address ****:");
}

// The same with the offset shown as **** too, for the tests that ask how a
// run failed and not where: the offset moves with every line added to the
// patch run, and the tests of the run table and the run frame check it.
inline std::string masked_address(const std::string& output) {
  static const std::regex kOffset("at address \\*{4}:[0-9A-F]{4}");
  return std::regex_replace(masked_segment(output), kOffset,
                            "at address ****:****");
}

// A report on a line of its own, as masked_address shows it.
inline std::string report(const std::string& message) {
  return "\r\n" + message + " in module KV_INST2 at address ****:****\r\n";
}

// The report of a rune.ini that the folder lists but that is not found, a
// link to nothing; the offset is 400h plus the line in
// patcher/backup_install.cc where the check of the first backup opens
// rune.ini.
inline const std::string kConfigurationNotFoundReport =
    "File not found in module KV_INST2 at address ****:040B";

// The report of a rune.ini that is no file, a folder for one, which the
// first backup's copy is not handed; the offset is 400h plus the line in
// patcher/backup_install.cc where rune.ini is checked before that copy.
inline const std::string kNotAFileConfigurationReport =
    "Path/File access error in module KV_INST2 at address ****:042B";

}  // namespace testing_support
