// The end of a run: the fatal error report, the key prompt, the settings put
// back, and exit code 0 whatever happened. The program runs in this process
// over the real backend in a folder of the test's own, scripted only where
// this machine cannot produce the case (an old DOS, a device failure, an
// interactive console).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/in_process_program.h"

namespace {

using platform::critical_error;
using platform::dos_error;
using testing_support::Call;
using testing_support::folder_names;
using testing_support::InProcessProgram;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::write_file;

const std::string kConfiguration = "[Engine.GameEngine]\r\nA=1\r\n\r\n";
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

std::string report_pattern(const std::string& text) {
  return "\r\n" + text +
         " in module KV_INST2 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// The location that a report names.
std::vector<std::string> locations(const std::string& output) {
  std::vector<std::string> found;
  std::regex location("at address ([0-9A-F]{4}:[0-9A-F]{4})");
  for (std::sregex_iterator it(output.begin(), output.end(), location), end;
       it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

class RunFrame : public ::testing::Test {
 protected:
  int run() { return program_.run(); }
  void interactive() { dos_.make_interactive(); }

  InProcessProgram program_;
  ScratchFolder& folder_ = program_.folder;
  testing_support::ScriptedConsole& dos_ = program_.console;
};

// A folder without rune.ini is the wrong folder: the six lines, which say
// where to run the program, and nothing made; no failure, so no key.
TEST_F(RunFrame, MissingConfigurationGetsTheSixLinesAndNoPrompt) {
  interactive();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dos_.screen.text(),
            "ERROR: An unknown error occured\n"
            "No changes were made, required line was not found.\n"
            "Make sure you are running this program from the Rune\\System "
            "directory\n"
            "and that Rune.ini exists in the same directory as this program.\n"
            "If that's not the problem, you'll have to make the change "
            "manually.\n");
  EXPECT_EQ(dos_.standard_output, "");
  EXPECT_EQ(dos_.keys_read, 0);
  EXPECT_EQ(folder_names(folder_.path()), std::vector<std::string>{});
}

// A rune.ini that is a folder fails the run: a report.
TEST_F(RunFrame, FailureWithRedirectedOutputHasNoPrompt) {
  std::filesystem::create_directory(folder_ / "rune.ini");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_match(
      dos_.standard_output, std::regex(report_pattern("Path/File access error"))))
      << dos_.standard_output;
  EXPECT_EQ(dos_.keys_read, 0);
  EXPECT_EQ(folder_names(folder_.path()),
            (std::vector<std::string>{"kvb_rune.bak", "rune.ini"}));
}

TEST_F(RunFrame, FailureOnTheConsoleWaitsForAKey) {
  std::filesystem::create_directory(folder_ / "rune.ini");
  interactive();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_match(
      dos_.standard_output,
      std::regex(report_pattern("Path/File access error") + kPrompt)))
      << dos_.standard_output;
  EXPECT_EQ(dos_.keys_read, 1);
}

TEST_F(RunFrame, RedirectedInputShowsTheReportWithoutPrompt) {
  std::filesystem::create_directory(folder_ / "rune.ini");
  dos_.standard_output_info = testing_support::ScriptedConsole::kConsoleDevice;
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_match(
      dos_.standard_output, std::regex(report_pattern("Path/File access error"))));
  EXPECT_EQ(dos_.keys_read, 0);
}

TEST_F(RunFrame, NormalEndWritesNothingOfItsOwn) {
  interactive();
  write_file(folder_ / "rune.ini", kConfiguration);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dos_.screen.text(), "Success! Rune.ini file was updated correctly\n");
  EXPECT_EQ(dos_.standard_output, "");
  EXPECT_EQ(dos_.keys_read, 0);
}

const std::string kWaiting =
    "Waiting for another run in this folder to end...\n";

// A folder that another program held for longer than any run takes ends
// the run with one line after the word of the wait, before a file is
// touched; not a failure, so no key is waited for.
TEST_F(RunFrame, FolderHeldAllTheWhileEndsTheRunWithOneLine) {
  interactive();
  write_file(folder_ / "rune.ini", kConfiguration);
  program_.faults.fail(Call::kLockFolder, 1,
                       dos_error(platform::kDosAccessDenied,
                                 platform::kExtSharingViolation),
                       true);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program_.faults.calls(Call::kLockFolder), 2);
  EXPECT_EQ(dos_.screen.text(),
            kWaiting +
                "ERROR: Another program held this folder for 60 seconds, no "
                "changes were made.\n");
  EXPECT_EQ(dos_.keys_read, 0);
  EXPECT_EQ(read_file(folder_ / "rune.ini"), kConfiguration);
  EXPECT_EQ(folder_names(folder_.path()), std::vector<std::string>{"rune.ini"});
}

// A folder still held after the first second is said once, on the console
// as every line of the run; then the run goes on as it would have alone.
TEST_F(RunFrame, LongWaitForTheFolderIsSaidOnce) {
  interactive();
  write_file(folder_ / "rune.ini", kConfiguration);
  program_.faults.fail(Call::kLockFolder, 1,
                       dos_error(platform::kDosAccessDenied,
                                 platform::kExtSharingViolation));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program_.faults.calls(Call::kLockFolder), 2);
  EXPECT_EQ(dos_.screen.text(),
            kWaiting + "Success! Rune.ini file was updated correctly\n");
  EXPECT_EQ(dos_.standard_output, "");
  EXPECT_EQ(dos_.keys_read, 0);
}

// A console of the program's own closes with the program, so every end
// waits for one key after the prompt; a failure, which waits anyway, waits
// once.
TEST_F(RunFrame, OwnConsoleWaitsOnceForAKeyAfterEveryOutcome) {
  struct Case {
    const char* name;
    const char* configuration;  // nullptr: a folder of the name
    std::string screen;
    std::string output;  // a pattern
  } cases[] = {
      {"success", "[Engine.GameEngine]\r\n\r\n",
       "Success! Rune.ini file was updated correctly\n", kPrompt},
      {"already present",
       "[Engine.GameEngine]\r\nServerPackages=StoneSpiralEditions\r\n",
       "Rune.ini file already had the required line, no changes were made\n",
       kPrompt},
      {"not found", "[URL]\r\n",
       "ERROR: An unknown error occured\n"
       "No changes were made, required line was not found.\n"
       "Make sure you are running this program from the Rune\\System "
       "directory\n"
       "and that Rune.ini exists in the same directory as this program.\n"
       "If that's not the problem, you'll have to make the change manually.\n",
       kPrompt},
      {"failure", nullptr, "",
       report_pattern("Path/File access error") + kPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessProgram program;
    program.console.make_interactive();
    program.console.own_console = true;
    if (c.configuration)
      write_file(program.folder / "rune.ini", c.configuration);
    else
      std::filesystem::create_directory(program.folder / "rune.ini");
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(program.console.screen.text(), c.screen);
    EXPECT_TRUE(std::regex_match(program.console.standard_output,
                                 std::regex(c.output)))
        << program.console.standard_output;
    EXPECT_EQ(program.console.keys_read, 1);
  }
}

// Arguments are answered in place of a run; a console of the program's own,
// which would close at once, keeps the answer until a key is pressed, and
// another console does not wait. Nothing is touched either way.
TEST_F(RunFrame, AnswerToArgumentsWaitsForAKeyOnlyOnAConsoleOfItsOwn) {
  const std::string_view arguments[] = {"--version"};
  for (bool own_console : {true, false}) {
    SCOPED_TRACE(own_console ? "own console" : "shared console");
    InProcessProgram program;
    program.console.make_interactive();
    program.console.own_console = own_console;
    write_file(program.folder / "rune.ini", kConfiguration);
    EXPECT_EQ(program.run(arguments), 0);
    EXPECT_TRUE(std::regex_match(
        program.console.standard_output,
        std::regex("kv_inst2 " KV_VERSION "\r?\n" +
                   (own_console ? kPrompt : ""))))
        << program.console.standard_output;
    EXPECT_EQ(program.console.keys_read, own_console ? 1 : 0);
    EXPECT_EQ(program.console.screen.text(), "");
    EXPECT_EQ(folder_names(program.folder.path()),
              std::vector<std::string>{"rune.ini"});
  }
}

TEST_F(RunFrame, DosTwoPointZeroIsTooOld) {
  interactive();
  program_.version.reported = {2, 0};
  write_file(folder_ / "rune.ini", kConfiguration);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dos_.standard_output, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(dos_.keys_read, 0);
  EXPECT_EQ(folder_names(folder_.path()), std::vector<std::string>{"rune.ini"});
}

TEST_F(RunFrame, DosTwoPointTenIsEnough) {
  program_.version.reported = {2, 10};
  write_file(folder_ / "rune.ini", kConfiguration);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dos_.standard_output,
            "Success! Rune.ini file was updated correctly\r\n");
}

TEST_F(RunFrame, DosOneStopsWithoutATrace) {
  program_.version.reported = {1, 25};
  write_file(folder_ / "rune.ini", kConfiguration);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dos_.standard_output, "");
  EXPECT_EQ(folder_names(folder_.path()), std::vector<std::string>{"rune.ini"});
}

// A device failure while the configuration is read: each class of critical
// error becomes its run-time error, without a question to the user, and
// the configuration stays as it was.
TEST_F(RunFrame, CriticalErrorsBecomeRunTimeErrors) {
  struct Case {
    std::uint8_t code;
    bool character_device;
    std::uint8_t extended;
    const char* text;
  } cases[] = {
      {platform::kCriticalWriteProtect, false, 0, "Permission denied"},
      {platform::kCriticalBadUnit, false, 0, "Device unavailable"},
      {platform::kCriticalOutOfPaper, true, 0, "Out of paper"},
      {platform::kCriticalWriteFault, false, 0, "Device fault"},
      {platform::kCriticalNotReady, true, 0, "Device timeout"},
      {platform::kCriticalGeneralFailure, true, 0, "Device I/O error"},
      {platform::kCriticalNotReady, false, 0, "Disk not ready"},
      {platform::kCriticalUnknownMedia, false, 0, "Disk-media error"},
      {platform::kCriticalGeneralFailure, false, 0, "Device I/O error"},
      {platform::kCriticalGeneralFailure, false, platform::kExtSharingViolation,
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InProcessProgram program;
    write_file(program.folder / "rune.ini", kConfiguration);
    platform::DosFailure failure = critical_error(c.code, c.character_device);
    if (c.extended) failure.extended = c.extended;
    program.faults.fail(Call::kRead, 1, failure);
    EXPECT_EQ(program.run(), 0);
    EXPECT_TRUE(std::regex_match(program.console.standard_output,
                                 std::regex(report_pattern(c.text))))
        << program.console.standard_output;
    EXPECT_EQ(read_file(program.folder / "rune.ini"), kConfiguration);
  }
}

// The read fails while both files are open; closing the work file then
// fails too. Each failure has its report, at the same location, and the
// prompt comes once, at the end.
TEST_F(RunFrame, FailingCloseAfterAFailureGivesASecondReport) {
  interactive();
  write_file(folder_ / "rune.ini", kConfiguration);
  write_file(folder_ / "kvb_rune.bak", kConfiguration);  // the first read scans
  program_.faults.fail(Call::kRead, 1,
                       critical_error(platform::kCriticalGeneralFailure));
  program_.faults.fail(Call::kWrite, 1,
                       critical_error(platform::kCriticalWriteFault));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_match(dos_.standard_output,
                               std::regex(report_pattern("Device I/O error") +
                                          report_pattern("Device fault") +
                                          kPrompt)))
      << dos_.standard_output;
  std::vector<std::string> at = locations(dos_.standard_output);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], at[1]);
  EXPECT_EQ(dos_.keys_read, 1);
}

// Each call of the patch run has its own location: the same segment, and
// offsets that rise in the order in which the calls stand in its listing.
TEST_F(RunFrame, EachCallHasItsOwnLocation) {
  auto location_of_failing_open = [](int nth) {
    InProcessProgram program;
    write_file(program.folder / "rune.ini", kConfiguration);
    write_file(program.folder / "kvb_rune.bak", kConfiguration);
    program.faults.fail(Call::kOpen, nth, dos_error(platform::kDosPathNotFound));
    EXPECT_EQ(program.run(), 0);
    const std::string& output = program.console.standard_output;
    std::vector<std::string> at = locations(output);
    EXPECT_EQ(at.size(), 1u) << output;
    return at.empty() ? std::string() : at[0];
  };
  std::string cut_install = location_of_failing_open(1);
  std::string first_backup = location_of_failing_open(2);
  std::string configuration = location_of_failing_open(3);
  std::string work_file = location_of_failing_open(4);
  EXPECT_EQ(cut_install.substr(0, 4), first_backup.substr(0, 4));
  EXPECT_EQ(first_backup.substr(0, 4), configuration.substr(0, 4));
  EXPECT_EQ(configuration.substr(0, 4), work_file.substr(0, 4));
  EXPECT_LT(cut_install.substr(5), configuration.substr(5));
  EXPECT_LT(configuration.substr(5), work_file.substr(5));
  EXPECT_LT(work_file.substr(5), first_backup.substr(5));
}

// A failing close deep inside the check of the first backup is located at
// the patcher's call there, behind the open of rune.ini before it.
TEST_F(RunFrame, FailureDeepDownIsLocatedAtThePatchRunsCall) {
  write_file(folder_ / "rune.ini", kConfiguration);
  program_.faults.fail(Call::kClose, 5,
                       dos_error(platform::kDosAccessDenied));
  EXPECT_EQ(run(), 0);
  std::vector<std::string> close_location = locations(dos_.standard_output);

  InProcessProgram other;
  write_file(other.folder / "rune.ini", kConfiguration);
  other.faults.fail(Call::kOpen, 5, dos_error(platform::kDosPathNotFound));
  EXPECT_EQ(other.run(), 0);
  const std::string& other_output = other.console.standard_output;
  std::vector<std::string> open_location = locations(other_output);
  ASSERT_EQ(close_location.size(), 1u) << dos_.standard_output;
  ASSERT_EQ(open_location.size(), 1u) << other_output;
  EXPECT_GT(close_location[0], open_location[0]);
}

}  // namespace
