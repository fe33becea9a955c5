#include "tests/support/run_table.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/promises.h"
#include "tests/support/scan_model.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace testing_support {
namespace {

using Files = std::map<std::string, std::string>;

struct RunCase {
  const char* name;
  Files before;
  std::vector<std::string> read_only;
  int runs;
  std::string output;  // of the last run
  Files after;         // every file in the folder
};

const std::string kWithoutSection = "[Core.System]\r\nPaths=..\\System\r\n\r\n";
const std::string kSectionAtEnd = "[Core.System]\r\n\r\n[Engine.GameEngine]\r\nA=1";
const std::string kSectionAtEndPatched =
    "[Core.System]\r\n\r\n[Engine.GameEngine]\r\nA=1\r\n"
    "ServerPackages=StoneSpiralEditions\r\n";
// The configuration in UTF-16 with a server name in Cyrillic before it, as
// the engine saves it once such a name is set; the byte 1Ah of its K is
// no end of the file.
std::string named_utf16(const std::string& configuration,
                        std::u16string_view end,
                        host::ByteOrder order = host::ByteOrder::kLowFirst) {
  std::u16string units = u"[URL]";
  units += end;
  units += u"ServerName=\u041A\u0440\u0435\u043F\u043E\u0441\u0442\u044C"
           u" \u2605";
  units += end;
  units += end;
  units.append(configuration.begin(), configuration.end());
  return utf16(units, order);
}

const std::string kUtf16 = named_utf16(kOriginal, u"\r\n");
const std::string kUtf16Patched = named_utf16(kPatched, u"\r\n");
const std::string kUtf16Lf = named_utf16(kOriginalLf, u"\n");
const std::string kUtf16HighFirst =
    named_utf16(kOriginal, u"\r\n", host::ByteOrder::kHighFirst);
const std::string kUtf16HighFirstPatched =
    named_utf16(kPatched, u"\r\n", host::ByteOrder::kHighFirst);
// The low byte of a last CR unit is there, its high byte is not.
const std::string kUtf16Cut = kUtf16 + "\r";
// What a copy of the patched configuration cut short leaves: its first
// bytes, and NUL bytes up to its length where the copy set that first.
const std::string kTorn = kPatched.substr(0, 40);
const std::string kTornInFullLength =
    kTorn + std::string(kPatched.size() - kTorn.size(), '\0');

// A run cut short as it copied the work file over rune.ini, with both
// copies and the work file whole, and what the next run leaves.
Files cut_install(const std::string& configuration,
                  const std::string& original = kOriginal,
                  const std::string& patched = kPatched) {
  return {{"kvb_rune.bak", original},
          {"kvb_rune.ini", original},
          {"kvo_rune.ini", patched},
          {"rune.ini", configuration}};
}
Files install_completed(const std::string& original = kOriginal,
                        const std::string& patched = kPatched) {
  return {{"kvb_rune.bak", original},
          {"kvb_rune.ini", original},
          {"rune.ini", patched}};
}
const std::string kNotAFileReport = "\r\n" + kNotAFileConfigurationReport + "\r\n";

const std::vector<RunCase> kRunTable = {
    {"first run", {{"rune.ini", kOriginal}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"next run", {{"rune.ini", kOriginal}}, {}, 2, kAlreadyPresent,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"missing rune.ini: the wrong folder", {}, {}, 1, kNotFound, {}},
    {"read-only rune.ini", {{"rune.ini", kOriginal}}, {"rune.ini"}, 1,
     kNotInstalled,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"kvo_rune.ini", kPatched},
      {"rune.ini", kOriginal}}},
    {"leftover work file",
     {{"rune.ini", kOriginal}, {"kvo_rune.ini", std::string(10000, 'x')}},
     {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"RUNE.INI patched in place", {{"RUNE.INI", kOriginal}}, {}, 1, kUpdated,
     {{"RUNE.INI", kPatched},
      {"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal}}},
    {"configuration without the section", {{"rune.ini", kWithoutSection}}, {},
     1, kNotFound,
     {{"kvb_rune.bak", kWithoutSection}, {"rune.ini", kWithoutSection}}},
    {"rune.ini a folder holding files", {{"rune.ini/a.ini", kOriginal}}, {}, 1,
     kNotAFileReport,
     {{"kvb_rune.bak", ""}, {"rune.ini/", kFolderEntry}, {"rune.ini/a.ini", kOriginal}}},
    {"read-only empty first backup",
     {{"rune.ini", kOriginal}, {"kvb_rune.bak", ""}}, {"kvb_rune.bak"}, 1,
     kBackupNotMade, {{"kvb_rune.bak", ""}, {"rune.ini", kOriginal}}},
    {"section at the end of the file", {{"rune.ini", kSectionAtEnd}}, {}, 1,
     kUpdated,
     {{"kvb_rune.bak", kSectionAtEnd},
      {"kvb_rune.ini", kSectionAtEnd},
      {"rune.ini", kSectionAtEndPatched}}},
    {"LF line ends", {{"rune.ini", kOriginalLf}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginalLf},
      {"kvb_rune.ini", kOriginalLf},
      {"rune.ini", kPatched}}},
    {"UTF-16 with CR LF line ends", {{"rune.ini", kUtf16}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kUtf16},
      {"kvb_rune.ini", kUtf16},
      {"rune.ini", kUtf16Patched}}},
    {"UTF-16 with LF line ends", {{"rune.ini", kUtf16Lf}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kUtf16Lf},
      {"kvb_rune.ini", kUtf16Lf},
      {"rune.ini", kUtf16Patched}}},
    {"UTF-16, the high byte first", {{"rune.ini", kUtf16HighFirst}}, {}, 1,
     kUpdated,
     {{"kvb_rune.bak", kUtf16HighFirst},
      {"kvb_rune.ini", kUtf16HighFirst},
      {"rune.ini", kUtf16HighFirstPatched}}},
    {"UTF-16, next run", {{"rune.ini", kUtf16}}, {}, 2, kAlreadyPresent,
     {{"kvb_rune.bak", kUtf16},
      {"kvb_rune.ini", kUtf16},
      {"rune.ini", kUtf16Patched}}},
    {"UTF-16 that ends in half a character", {{"rune.ini", kUtf16Cut}}, {}, 1,
     kNotFound, {{"kvb_rune.bak", kUtf16Cut}, {"rune.ini", kUtf16Cut}}},
    {"install cut short, rune.ini left empty", cut_install(""), {}, 1,
     kUpdated, install_completed()},
    {"install cut short, rune.ini left torn", cut_install(kTorn), {}, 1,
     kUpdated, install_completed()},
    {"install cut short, rune.ini left torn in its full length",
     cut_install(kTornInFullLength), {}, 1, kUpdated, install_completed()},
    {"UTF-16 install cut short in a character",
     cut_install(kUtf16Patched.substr(0, 41), kUtf16, kUtf16Patched), {}, 1,
     kUpdated, install_completed(kUtf16, kUtf16Patched)},
    {"UTF-16 install cut short, the high byte first, in its full length",
     cut_install(kUtf16HighFirstPatched.substr(0, 60) +
                     std::string(kUtf16HighFirstPatched.size() - 60, '\0'),
                 kUtf16HighFirst, kUtf16HighFirstPatched),
     {}, 1, kUpdated,
     install_completed(kUtf16HighFirst, kUtf16HighFirstPatched)},
};

// The exit code of --check that agrees with what a run said; none where the
// run ended on what only its commands find out.
std::optional<int> verdict_of(const std::string& output) {
  const std::map<std::string, int> verdicts = {
      {kAlreadyPresent, 0}, {kUpdated, 1},         {kNotFound, 2},
      {kNotInstalled, 3},   {kNotAFileReport, 3},
  };
  auto verdict = verdicts.find(output);
  if (verdict == verdicts.end()) return std::nullopt;
  return verdict->second;
}

// Who runs the program in a row of the permission table: root, the owner of
// the configuration (kv-test), a member of its group (kv-other, in the
// group of kv-test too).
enum class Runs { kRoot, kOwner, kMember };

struct PermissionCase {
  std::string name;
  Runs runs;
  mode_t mode;  // of rune.ini, kv-test's
  std::string output;
  Files after;  // every file as described() gives it
  // Of the folder, kv-test's; its group, rune.ini's group.
  mode_t folder_mode = 0775;
  TestUser folder_group = TestUser::kTest;
  std::optional<gid_t> configuration_group = std::nullopt;  // kv-test's
  std::string configuration = kOriginal;
  // The folder a file system of its own with room for the configuration,
  // its first backup and the work file, but not for the previous copy.
  bool small_file_system = false;
};

// A configuration of 18 KiB: five pages of a tmpfs, its patched one too.
const std::string kLargeConfiguration =
    kOriginal + "[Padding]\r\n" + std::string(18 * 1024, 'p') + "\r\n";
constexpr const char* kRoomForThreeCopies = "size=64k";

// "owner:group mode what", what being original, patched or the bytes.
std::string described(const std::string& path,
                      const std::string& configuration) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "<missing>";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
  std::string bytes = read_file(path);
  std::string what =
      bytes == configuration                               ? "original"
      : bytes == modelled_scan(configuration).work_file ? "patched"
                                                           : testing::PrintToString(bytes);
  return user_name(info.st_uid) + ":" + group_name(info.st_gid) + " " + mode +
         " " + what;
}

std::string owners(const std::string& user_group, mode_t mode,
                   const char* what) {
  char bits[8];
  std::snprintf(bits, sizeof bits, "%04o", mode);
  return user_group + " " + bits + " " + what;
}

// Each runner on each mode: what the run leaves, as the promises have it.
std::vector<PermissionCase> permission_cases() {
  std::vector<PermissionCase> cases;
  for (mode_t mode : {0644, 0664, 0640, 0600}) {
    // A new previous copy gets the configuration's bits under the umask.
    mode_t previous = mode & ~mode_t{022};
    for (Runs runs : {Runs::kRoot, Runs::kOwner, Runs::kMember}) {
      // The first backup is made empty, for its owner and the configuration's
      // group where it is of that group (the member's is of their own), and
      // the copy keeps those bits.
      mode_t backup = runs == Runs::kMember ? 0600 : 0600 | (mode & 060);
      const char* runner = runs == Runs::kRoot    ? "root"
                           : runs == Runs::kOwner ? "the owner"
                                                  : "a group member";
      char name[64];
      std::snprintf(name, sizeof name, "%s, rune.ini %04o", runner, mode);
      if (runs == Runs::kMember && (mode & 040) == 0) {
        // The member may not read it: the run ends before a copy.
        cases.push_back(
            {name, runs, mode, report("Path/File access error"),
             {{"kvb_rune.bak", owners("kv-other:kv-other", 0600, "\"\"")},
              {"rune.ini", owners("kv-test:kv-test", mode, "original")}}});
        continue;
      }
      // The member's files are the member's, in the configuration's group.
      std::string made = runs == Runs::kMember ? "kv-other:kv-test" : "kv-test:kv-test";
      cases.push_back(
          {name, runs, mode, kUpdated,
           {{"kvb_rune.bak", owners(made, backup, "original")},
            {"kvb_rune.ini", owners(made, previous, "original")},
            {"rune.ini", owners(made, mode, "patched")}}});
    }
  }
  // The owner may not keep the group: a new copy in their own group is as
  // open to it as to everyone (0644, not 0604), and so is rune.ini.
  cases.push_back({"the owner, rune.ini 0644 of a group they are not in",
                   Runs::kOwner, 0644, kUpdated,
                   {{"kvb_rune.bak", owners("kv-test:kv-test", 0600, "original")},
                    {"kvb_rune.ini", owners("kv-test:kv-test", 0644, "original")},
                    {"rune.ini", owners("kv-test:kv-test", 0644, "patched")}},
                   0775, TestUser::kTest, gid_t{0}});
  // What is made in the folder is of its group, kv-other's, and goes to the
  // configuration's where the owner may give it that.
  cases.push_back({"the owner in a setgid folder of another group, rune.ini 0640",
                   Runs::kOwner, 0640, kUpdated,
                   {{"kvb_rune.bak", owners("kv-test:kv-test", 0600, "original")},
                    {"kvb_rune.ini", owners("kv-test:kv-test", 0640, "original")},
                    {"rune.ini", owners("kv-test:kv-test", 0640, "patched")}},
                   02775, TestUser::kOther});
  // kvcmd's copy finds the disk full and leaves no previous copy: "not
  // made", so the work file is kept whole and said so.
  cases.push_back({"root, no room for the previous copy", Runs::kRoot, 0644,
                   kNoPreviousCopy,
                   {{"kvb_rune.bak", owners("kv-test:kv-test", 0640, "original")},
                    {"kvo_rune.ini", owners("kv-test:kv-test", 0640, "patched")},
                    {"rune.ini", owners("kv-test:kv-test", 0644, "original")}},
                   0775, TestUser::kTest, std::nullopt, kLargeConfiguration,
                   true});
  return cases;
}

}  // namespace

void check_run_table(const ProgramRunner& run, const ProgramLook& look) {
  for (const RunCase& c : kRunTable) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    std::string game = scratch / "J\xC3\xB6rg/Games/Rune/System";
    std::filesystem::create_directories(game);
    for (const auto& [name, bytes] : c.before) {
      std::filesystem::create_directories(
          std::filesystem::path(game + "/" + name).parent_path());
      write_file(game + "/" + name, bytes);
    }
    for (const std::string& name : c.read_only) make_read_only(game + "/" + name);
    std::string output;
    int verdict = -1;
    for (int i = 0; i < c.runs; ++i) {
      // Before the last run, the look, which must leave every file as it was
      // and give the verdict on the line that the run then gives.
      if (i == c.runs - 1) {
        const Files before_look = files_in(game);
        RunPromises promises(game);
        ProgramRun looked = look(game);
        promises.expect_kept(looked.output);
        verdict = looked.exit_code;
        EXPECT_EQ(files_in(game), before_look);
      }
      RunPromises promises(game);
      output = run(game);
      promises.expect_kept(output);
    }
    EXPECT_EQ(masked_segment(output), c.output);
    EXPECT_EQ(files_in(game), c.after);
    std::optional<int> agreed = verdict_of(c.output);
    if (agreed) {
      EXPECT_EQ(verdict, *agreed) << "the look's exit code";
    }
  }
}

}  // namespace testing_support

namespace testing_support {

void check_permission_table() {
  mode_t saved_umask = umask(022);
  Account owner = account_of(TestUser::kTest);
  for (const PermissionCase& c : permission_cases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    std::string game = scratch / "System";
    std::filesystem::create_directory(game);
    if (c.small_file_system) {
      ASSERT_EQ(mount("tmpfs", game.c_str(), "tmpfs", 0, kRoomForThreeCopies),
                0);
    }
    give_to(game, Account{owner.uid, account_of(c.folder_group).gid});
    chmod(game.c_str(), c.folder_mode);
    write_file(game + "/rune.ini", c.configuration);
    chmod((game + "/rune.ini").c_str(), c.mode);
    give_to(game + "/rune.ini",
            Account{owner.uid, c.configuration_group.value_or(owner.gid)});
    std::optional<TestUser> user;
    std::optional<TestUser> also_in_group_of;
    if (c.runs == Runs::kOwner) user = TestUser::kTest;
    if (c.runs == Runs::kMember) {
      user = TestUser::kOther;
      also_in_group_of = TestUser::kTest;
    }
    RunPromises promises(game, user ? runner_of(*user, also_in_group_of)
                                    : this_runner());
    std::string output =
        user ? run_as(*user, {KV_INST2_PATH}, game, also_in_group_of).output
             : run_program({KV_INST2_PATH}, game, {}, {"COMSPEC"}).output;
    promises.expect_kept(output);
    EXPECT_EQ(masked_address(output), c.output);
    Files after;
    for (const std::string& name : folder_names(game))
      after[name] = described(game + "/" + name, c.configuration);
    EXPECT_EQ(after, c.after);
    if (c.small_file_system) umount2(game.c_str(), MNT_DETACH);
  }
  umask(saved_umask);
}

}  // namespace testing_support
