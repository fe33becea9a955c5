// Backup and install end to end: what the real program leaves on disk and
// which command lines it hands to the interpreter, run after run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::file_exists;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::kUpdated;
using testing_support::kAlreadyPresent;
using testing_support::kNotInstalled;
using testing_support::folder_names;
using testing_support::make_read_only;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchFolder;
using testing_support::write_file;


const std::string kBackupCopy = "copy rune.ini kvb_rune.bak > nul";
const std::string kPreviousCopy = "copy rune.ini kvb_rune.ini > nul";
// The target is spelled with a capital although the tests store rune.ini. The copy has to find the
// existing entry in any case and write into it.
const std::string kInstall = "copy kvo_rune.ini Rune.ini > nul";
const std::string kRemove = "del kvo_rune.ini";

// A game folder beside an interpreter that logs each command line it is
// given and hands it on to the real one.
class BackupInstall : public ::testing::Test {
 protected:
  // The script receives the switch as its first argument and the whole command line as its second,
  // so "$2" is what gets logged. The line is written before exec replaces the shell with the real
  // interpreter, so a command that fails is logged too. "$@" hands on the arguments unchanged.
  void SetUp() override {
    mkdir(game_.c_str(), 0755);
    write_file(interpreter_, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> " + log_ +
                                 "\nexec " KVCMD_PATH " \"$@\"\n");
    chmod(interpreter_.c_str(), 0755);
  }

  std::string in_game(const std::string& name) const {
    return game_ + "/" + name;
  }

  // The output of one run; the commands it ran are in commands().
  std::string run() {
    // Emptied before each run, so that commands() tells only of the latest one.
    write_file(log_, "");
    auto result =
        run_program({KV_INST2_PATH}, game_, {{"COMSPEC", interpreter_}});
    // Holds for every run made through here, including those that could not install or found no
    // configuration. The outcome is told by the output alone.
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    std::string text = read_file(log_);
    // Takes the text up to each line feed, and the start moves past it. Text after the last line
    // feed is dropped, so an empty log gives no commands.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) !=
                                     std::string::npos;
         start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  // The three paths below are built from this folder, so it has to be declared, and thereby
  // initialised, before them.
  ScratchFolder folder_;
  std::string game_ = folder_ / "game";
  std::string log_ = folder_ / "commands.log";
  std::string interpreter_ = folder_ / "logging-interpreter";
};

using Names = std::vector<std::string>;

// Both copies are taken before the install overwrites rune.ini, so they hold the original. The
// work file is deleted last, once its bytes are in place.
TEST_F(BackupInstall, FirstRunKeepsBothCopiesAndInstalls) {
  write_file(in_game("rune.ini"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(commands(), Names({kBackupCopy, kPreviousCopy, kInstall, kRemove}));
  EXPECT_EQ(folder_names(game_),
            Names({"kvb_rune.bak", "kvb_rune.ini", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

TEST_F(BackupInstall, NextRunOnlyRemovesTheWorkFile) {
  write_file(in_game("rune.ini"), kOriginal);
  run();
  // Other bytes than a run would write, so that a needless copy would show. With the line already
  // present, the previous copy must stay as the last real change left it.
  write_file(in_game("kvb_rune.ini"), "earlier copy");
  EXPECT_EQ(run(), kAlreadyPresent);
  EXPECT_EQ(commands(), Names({kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), "earlier copy");
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

// An empty first backup counts as none, as a copy that failed may leave one. The new one takes
// rune.ini as it is now, here already patched.
TEST_F(BackupInstall, EmptyFirstBackupIsMadeAgain) {
  write_file(in_game("rune.ini"), kPatched);
  write_file(in_game("kvb_rune.bak"), "");
  EXPECT_EQ(run(), kAlreadyPresent);
  EXPECT_EQ(commands(), Names({kBackupCopy, kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kPatched);
}

// Bytes in the first backup are enough to keep it, whatever they are. Its copy command is not even
// tried, so the read-only mark does not get in the way, and the rest of the run goes on as usual.
TEST_F(BackupInstall, ReadOnlyFirstBackupWithBytesIsLeftAlone) {
  write_file(in_game("rune.ini"), kOriginal);
  write_file(in_game("kvb_rune.bak"), "first");
  make_read_only(in_game("kvb_rune.bak"));
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(commands(), Names({kPreviousCopy, kInstall, kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "first");
}

// A folder without rune.ini is the wrong folder: the six lines, no command
// and nothing made; once rune.ini is there, the first run makes the backup.
TEST_F(BackupInstall, MissingConfigurationRunsNoCommandAndMakesNothing) {
  EXPECT_EQ(run(), testing_support::kNotFound);
  EXPECT_EQ(commands(), Names());
  EXPECT_EQ(folder_names(game_), Names());

  write_file(in_game("rune.ini"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
}

// A rune.ini that is there but leads nowhere keeps its report: the first
// backup's copy finds nothing to copy and leaves it empty.
TEST_F(BackupInstall, ConfigurationLinkedToNothingLeavesAnEmptyFirstBackup) {
  // The folder has an entry named rune.ini, so this is not the wrong folder of the test above, but
  // opening it fails.
  symlink("nowhere.ini", in_game("rune.ini").c_str());
  std::string output = run();
  EXPECT_EQ(testing_support::masked_segment(output),
            "\r\n" + testing_support::kConfigurationNotFoundReport + "\r\n");
  EXPECT_EQ(commands(), Names({kBackupCopy}));
  EXPECT_EQ(folder_names(game_), Names({"kvb_rune.bak", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "");
}

// The leftover is far longer than the new work file. Were it overwritten without being cut first,
// a tail of x would end up in rune.ini.
TEST_F(BackupInstall, LeftoverWorkFileIsReplacedAndRemoved) {
  write_file(in_game("rune.ini"), kOriginal);
  write_file(in_game("kvo_rune.ini"), std::string(10000, 'x'));
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
  EXPECT_FALSE(file_exists(in_game("kvo_rune.ini")));
}

// The install copy fails: the patched configuration must not be lost.
TEST_F(BackupInstall, ReadOnlyConfigurationKeepsTheWorkFile) {
  write_file(in_game("rune.ini"), kOriginal);
  make_read_only(in_game("rune.ini"));
  EXPECT_EQ(run(), kNotInstalled);
  // The delete command is missing on purpose: the work file holds the only patched copy, so it may
  // go only after an install that succeeded.
  EXPECT_EQ(commands(), Names({kBackupCopy, kPreviousCopy, kInstall}));
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvo_rune.ini")), kPatched);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
}

// What a run cut short as it copied the work file over rune.ini may have
// left, and what the next run does with it: it completes that install
// alone when rune.ini holds what a cut copy leaves and the work file is
// exactly the patched previous copy; else it runs as it would have.
struct LeftCase {
  // Names the case in the trace of a failed check. The fields up to the work file are laid out
  // before the run, with no previous copy meaning that the file is not made; the others are what
  // the run must print, execute and leave.
  const char* what;
  std::string configuration;
  std::optional<std::string> previous_copy;
  std::string work_file;
  std::string output;
  Names commands;
  std::string configuration_after;
  std::optional<std::string> previous_copy_after = {};  // none: unchanged
  std::optional<std::string> work_file_after = {};      // none: deleted
  // Marks rune.ini read-only before the run, so that the install copy fails.
  bool read_only = false;
};

// The file's bytes; none when it is missing.
std::optional<std::string> bytes_of(const std::string& path) {
  // Asked first, because read_file() gives a text of its own for a missing file, which could not
  // be told from contents.
  if (!file_exists(path)) return std::nullopt;
  return read_file(path);
}

// The first 40 bytes of the patched text, as a copy cut short would leave them.
const std::string kTorn = kPatched.substr(0, 40);
// The length is given because the zero byte would otherwise end the literal and lose the x.
const std::string kTornThenX = kTorn + std::string("\0x", 2);
// What patching the torn text itself gives: its last line has no end, so a line break comes first
// and the new line after it.
const std::string kTornPatched =
    kTorn + "\r\nServerPackages=StoneSpiralEditions\r\n";

// The same in UTF-16, as the engine saves it, and its patch in UTF-16.
const std::string kUtf16Original = testing_support::in_utf16(
    "[URL]\r\nServerName=\u041A\u0440\u0435\u043F\u043E\u0441\u0442\u044C"
    "\r\n\r\n" + kOriginal);
// Begins with the same section as the original above, so the two differ only in the patch.
const std::string kUtf16Patched = testing_support::in_utf16(
    "[URL]\r\nServerName=\u041A\u0440\u0435\u043F\u043E\u0441\u0442\u044C"
    "\r\n\r\n" + kPatched);
// The text is first split into 16-bit units, which are then written with the high byte first.
const std::string kUtf16HighFirstOriginal = testing_support::utf16(
    testing_support::units_of_wtf8(kOriginal), host::ByteOrder::kHighFirst);
const std::string kUtf16HighFirstPatched = testing_support::utf16(
    testing_support::units_of_wtf8(kPatched), host::ByteOrder::kHighFirst);

// A cut copy leaves the beginning of the work file, possibly followed by NUL bytes up to its full
// length. If the previous copy, once patched, also equals the work file, the run only installs and
// removes. In the second case rune.ini has 40 bytes of the patched text, and the previous copy
// stays the original instead of being replaced by the torn file. When either proof fails, the run
// goes by rune.ini as it stands: torn text is patched, and an empty file ends in the not-found
// message. The UTF-16 file cut at 41 bytes ends inside a two-byte unit.
const LeftCase kLeftCases[] = {
    {"rune.ini empty", "", kOriginal, kPatched, kUpdated, {kInstall, kRemove},
     kPatched},
    {"rune.ini torn", kTorn, kOriginal, kPatched, kUpdated, {kInstall, kRemove},
     kPatched},
    {"rune.ini torn, NUL bytes up to the work file's length",
     kTorn + std::string(kPatched.size() - kTorn.size(), '\0'), kOriginal,
     kPatched, kUpdated, {kInstall, kRemove}, kPatched},
    {"the previous copy with LF line ends, which the work file has as CR LF",
     "", testing_support::kOriginalLf, kPatched, kUpdated, {kInstall, kRemove},
     kPatched},
    {"the copy over a read-only rune.ini fails: the work file kept", "",
     kOriginal, kPatched, kNotInstalled, {kInstall}, "", std::nullopt,
     kPatched, true},
    {"the work file torn too: no proof, rune.ini patched as it stands", kTorn,
     kOriginal, kPatched.substr(0, 60), kUpdated,
     {kPreviousCopy, kInstall, kRemove}, kTornPatched, kTorn},
    {"a byte other than NUL after the beginning", kTornThenX, kOriginal,
     kPatched, kUpdated, {kPreviousCopy, kInstall, kRemove},
     kTorn + "x\r\nServerPackages=StoneSpiralEditions\r\n", kTornThenX},
    {"NUL bytes past the work file's length", kPatched + std::string(2, '\0'),
     kOriginal, kPatched, kAlreadyPresent, {kRemove},
     kPatched + std::string(2, '\0')},
    {"rune.ini the whole work file: installed, only the deletion was cut",
     kPatched, kOriginal, kPatched, kAlreadyPresent, {kRemove}, kPatched},
    {"the work file patches another configuration", "",
     "[Engine.GameEngine]\r\nCacheSizeMegs=8\r\n\r\n", kPatched,
     testing_support::kNotFound, {kRemove}, ""},
    {"the previous copy holds the line already", "", kPatched, kPatched,
     testing_support::kNotFound, {kRemove}, ""},
    {"no previous copy", "", std::nullopt, kPatched, testing_support::kNotFound,
     {kRemove}, ""},
    {"UTF-16: rune.ini torn in a character", kUtf16Patched.substr(0, 41),
     kUtf16Original, kUtf16Patched, kUpdated, {kInstall, kRemove},
     kUtf16Patched},
    {"UTF-16: rune.ini torn, NUL bytes up to the work file's length",
     kUtf16Patched.substr(0, 60) +
         std::string(kUtf16Patched.size() - 60, '\0'),
     kUtf16Original, kUtf16Patched, kUpdated, {kInstall, kRemove},
     kUtf16Patched},
    {"UTF-16 with the high byte first: rune.ini empty", "",
     kUtf16HighFirstOriginal, kUtf16HighFirstPatched, kUpdated,
     {kInstall, kRemove}, kUtf16HighFirstPatched},
    {"UTF-16 with LF line ends in the previous copy, CR LF in the work file",
     "", testing_support::in_utf16(testing_support::kOriginalLf),
     testing_support::in_utf16(kPatched), kUpdated, {kInstall, kRemove},
     testing_support::in_utf16(kPatched)},
    {"UTF-16: a work file in the other byte order patches nothing", "",
     testing_support::in_utf16(kOriginal), kUtf16HighFirstPatched,
     testing_support::kNotFound, {kRemove}, ""},
    {"UTF-16: a work file in 8-bit text patches nothing", "", kUtf16Original,
     kPatched, testing_support::kNotFound, {kRemove}, ""},
    {"8-bit text: a work file in UTF-16 patches nothing", "", kOriginal,
     testing_support::in_utf16(kPatched), testing_support::kNotFound,
     {kRemove}, ""},
};

TEST_F(BackupInstall, CutInstallIsCompletedByTheNextRunAlone) {
  for (const LeftCase& c : kLeftCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new folder, since a read-only rune.ini or a copy left by the case
    // before would change its outcome.
    std::filesystem::remove_all(game_);
    mkdir(game_.c_str(), 0755);
    write_file(in_game("rune.ini"), c.configuration);
    // A first backup with bytes in it, so that no case has the backup command in its list, and the
    // check below can show that it was left alone.
    write_file(in_game("kvb_rune.bak"), kOriginal);
    if (c.previous_copy) write_file(in_game("kvb_rune.ini"), *c.previous_copy);
    write_file(in_game("kvo_rune.ini"), c.work_file);
    if (c.read_only) make_read_only(in_game("rune.ini"));
    testing_support::RunPromises promises(game_);
    std::string output = run();
    promises.expect_kept(output);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(commands(), c.commands);
    EXPECT_EQ(read_file(in_game("rune.ini")), c.configuration_after);
    EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
    // With no expected copy given, the previous copy must be as it was laid out, or still missing
    // if it was not made. A case therefore cannot ask for its deletion.
    EXPECT_EQ(bytes_of(in_game("kvb_rune.ini")),
              c.previous_copy_after ? c.previous_copy_after : c.previous_copy);
    // None on both sides means that the work file is gone, as expected wherever the case does not
    // say otherwise.
    EXPECT_EQ(bytes_of(in_game("kvo_rune.ini")), c.work_file_after);
  }
}

// The install names its target "Rune.ini", yet the bytes must land in the entry stored in
// capitals. A second file beside it would show in the listing.
TEST_F(BackupInstall, ConfigurationStoredInCapitalsIsPatchedInPlace) {
  write_file(in_game("RUNE.INI"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(folder_names(game_),
            Names({"RUNE.INI", "kvb_rune.bak", "kvb_rune.ini"}));
  EXPECT_EQ(read_file(in_game("RUNE.INI")), kPatched);
}

// Calls the program directly, because run() would set the logging interpreter. No command could
// run, so the empty kvb_rune.bak was made by the program itself before it tried the copy. Being
// empty, it does not keep a later run from making the backup.
TEST_F(BackupInstall, InterpreterThatCannotStartEndsTheRunAtOnce) {
  write_file(in_game("rune.ini"), kOriginal);
  auto result = run_program({KV_INST2_PATH}, game_,
                            {{"COMSPEC", folder_ / "no-such-interpreter"}});
  EXPECT_EQ(testing_support::masked_address(result.output),
            testing_support::report("Illegal function call"));
  EXPECT_EQ(folder_names(game_), Names({"kvb_rune.bak", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "");
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
}

// Only the upper-case name counts; without it the bundled interpreter runs.
TEST_F(BackupInstall, LowerCaseComspecIsIgnored) {
  // The lower-case variable names an interpreter that does not exist, so the run would end in
  // "Illegal function call" if it counted. COMSPEC itself is taken out of the environment, or one
  // inherited from the machine could decide the outcome.
  write_file(in_game("rune.ini"), kOriginal);
  auto result =
      run_program({KV_INST2_PATH}, game_,
                  {{"comspec", folder_ / "no-such-interpreter"}}, {"COMSPEC"});
  EXPECT_EQ(result.output, kUpdated);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

}  // namespace
