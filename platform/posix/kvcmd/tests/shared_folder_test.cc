// kvcmd in a folder that another user can write: the game user kv-test's
// setgid folder, open to all, in which the co-user kv-other plants files,
// links, FIFOs and races, while root (or a user of the folder) runs the
// copies that kv_inst2 hands over. Each row says what nothing may do:
// write outside the folder, or leave the configuration's bytes where
// someone who cannot read it can; and after each, every promise of a
// run's command holds.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/held_call.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HeldCallKind;
using testing_support::HeldRun;
using testing_support::ProgramRun;
using testing_support::ScratchFolder;
using testing_support::group_name;
using testing_support::TestUser;
using testing_support::user_name;
using Names = std::vector<std::string>;

// Console output ends its lines with CR LF, and the tests compare it byte for byte. A refusal
// gives both lines of kDenied, and kCopied also tells the test which exit code to expect.
const std::string kCopied = "        1 file(s) copied.\r\n";
const std::string kDenied = "Access denied\r\n        0 file(s) copied.\r\n";
const std::string kConfiguration = "[Engine.GameEngine]\r\nAdminPassword=x\r\n";
// Built from kConfiguration, so it must stay below it: namespace constants of one file are
// initialized in the order they are written. The same holds for the described files and the tables
// further down.
const std::string kPatched =
    kConfiguration + "ServerPackages=StoneSpiralEditions\r\n";
const std::string kRootsOwn = "root's own\r\n";

// The folders of a scene: the shared folder and, outside it, root's
// folder with root's RUNE.INI and root's secret.
class Scene {
 public:
  // Setting this up needs root, since the shared folder is given to another account. Each scene
  // makes its own pair of folders, so nothing that one row plants or leaves behind reaches the
  // next.
  Scene() {
    testing_support::give_to(system_.path(), TestUser::kTest);
    // The setgid bit hands the folder's group kv-test to what is made inside, and new subfolders
    // take the bit as well, which is why rows expect "root:kv-test" and "2755 folder". There is no
    // sticky bit, so a user of the folder may rename or remove entries of others.
    chmod(system_.path().c_str(), 02777);
    // Other users can enter this folder but not create anything in it, so links that lead here
    // still resolve for a runner who is not root.
    chmod(outside_.path().c_str(), 0755);
    make_folder(outside("root"));
    plant(outside("root/RUNE.INI"), kRootsOwn, 0644);
    plant(outside("secret"), kRootsOwn, 0600);
  }

  std::string in(const std::string& name) const { return system_ / name; }
  std::string outside(const std::string& name) const { return outside_ / name; }

  // A fatal assertion in these helpers returns from the helper alone. The calling plant goes on
  // after a failure, and the row then fails again on its expected folder.
  void make_folder(const std::string& path,
                   std::optional<TestUser> owner = std::nullopt) const {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    if (owner) testing_support::give_to(path, *owner);
  }

  // A file of root's, or of the owner's with the owner's group.
  void plant(const std::string& path, const std::string& bytes, mode_t mode,
             std::optional<TestUser> owner = std::nullopt) const {
    // Without an owner the file stays root's, but inside the shared folder its group is still
    // kv-test: a plain 0600 plant is described as "root:kv-test 0600 left".
    testing_support::write_file(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    if (owner) testing_support::give_to(path, *owner);
  }

  // The text is stored as given and not resolved here, so "game/RUNE.INI" counts from the folder
  // that holds the link. The owner has no default, because who owns a link decides whether kvcmd
  // may follow it, and each row has to say so.
  void plant_link(const std::string& path, const std::string& text,
                  std::optional<TestUser> owner) const {
    ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0);
    if (owner) testing_support::give_to(path, *owner);
  }

  // The co-user's folder, open to all, whose default ACL lets them read
  // every file made in it.
  void plant_reading_folder(const std::string& path) const {
    make_folder(path, TestUser::kOther);
    // Inside the shared folder mkdir yields 2755, with the setgid bit inherited. This chmod opens
    // the folder to all and drops that bit, hence the plain "0777 folder" in the rows.
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    testing_support::let_read_new_files(path, TestUser::kOther);
  }

  void plant_fifo(const std::string& path, TestUser owner) const {
    // The umask may take bits from 0666, but described() gives only "FIFO", so neither the mode
    // nor the owner of a FIFO is compared.
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    testing_support::give_to(path, owner);
  }

  // The game user's configuration, and the work file made for it.
  void plant_game_files() const {
    plant(in("rune.ini"), kConfiguration, 0600, TestUser::kTest);
    plant(in("kvo_rune.ini"), kPatched, 0600, TestUser::kTest);
  }

  // The whole command goes in as one argument after /C, so splitting it into names is left to
  // kvcmd.
  std::vector<std::string> kvcmd_line(const std::string& line) const {
    return {KVCMD_PATH, "/C", line};
  }

  // The line run by root, or by the user (in the group of another too).
  ProgramRun run(const std::string& line, std::optional<TestUser> user,
                 std::optional<TestUser> also_in_group_of) const {
    // The shared folder is the working folder, so the bare names in a line mean files there.
    // Without a user the extra group is ignored and kvcmd runs as the test itself does, which is
    // as root.
    if (!user) return testing_support::run_program(kvcmd_line(line), folder());
    return testing_support::run_as(*user, kvcmd_line(line), folder(),
                                   also_in_group_of);
  }

  const std::string& folder() const { return system_.path(); }

  // What stands at the path: "owner:group mode bytes", a link's text (the
  // outside folder called OUTSIDE), or "<missing>".
  std::string described(const std::string& path) const {
    struct stat info;
    // lstat looks at the entry itself, so a link is described as a link and never as what it leads
    // to.
    if (lstat(path.c_str(), &info) != 0) return "<missing>";
    if (S_ISLNK(info.st_mode)) {
      std::string text = fs::read_symlink(path).string();
      // Scratch paths are not known when the tables are written, so the outside folder's part of
      // the text is replaced: a link to its secret reads "link to OUTSIDE/secret of kv-other".
      if (text.starts_with(outside_.path()))
        text.replace(0, outside_.path().size(), "OUTSIDE");
      return "link to " + text + " of " + user_name(info.st_uid);
    }
    // This must return before the read at the end, because opening a FIFO for reading waits until
    // someone opens it for writing.
    if (S_ISFIFO(info.st_mode)) return "FIFO";
    char mode[8];
    // The mask leaves at most four octal digits, setuid, setgid and sticky bits included, so they
    // fit the buffer with the closing zero. An ordinary file shows as 0600.
    std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
    std::string owned =
        user_name(info.st_uid) + ":" + group_name(info.st_gid) + " " + mode;
    // The mark changes the description, so a row that expects none fails if a copy picked up an
    // ACL, even when its mode bits look right.
    if (testing_support::has_acl(path)) owned += " with an ACL";
    if (S_ISDIR(info.st_mode)) return owned + " folder";
    return owned + " " + testing_support::read_file(path);
  }

  // Everything outside the shared folder, described, those in its
  // subfolders as "folder/name".
  std::map<std::string, std::string> outside_now() const {
    std::map<std::string, std::string> all;
    // The iterator does not descend into links to folders, so a planted link is recorded as a link
    // and the walk stays inside the outside folder.
    for (const auto& entry : fs::recursive_directory_iterator(outside_.path()))
      all[entry.path().string().substr(outside_.path().size())] =
          described(entry.path().string());
    return all;
  }

  // What the plants put outside, to be found again after the command.
  void note_outside() { outside_before_ = outside_now(); }

  // Root's folder and secret as they were set up, and nothing else outside
  // changed since the plants.
  void expect_outside_untouched() const {
    // These fixed values hold for all scenes, whatever was planted. The comparison with the noted
    // state then also catches files that were added, removed or altered elsewhere outside. It
    // needs note_outside() to have run after the plants, or the noted map is empty and the check
    // fails.
    EXPECT_EQ(described(outside("root/RUNE.INI")), "root:root 0644 " + kRootsOwn);
    EXPECT_EQ(testing_support::folder_names(outside("root")), Names{"RUNE.INI"});
    EXPECT_EQ(described(outside("secret")), "root:root 0600 " + kRootsOwn);
    EXPECT_EQ(outside_now(), outside_before_);
  }

  // Every name of the shared folder as described, those in its
  // subfolders given as "folder/name", and nothing else in them.
  void expect_folder(const std::map<std::string, std::string>& after) const {
    // Names are grouped by the part before their first slash: "game/RUNE.INI" puts "RUNE.INI"
    // under "game", while "rune.ini" goes under "". Only one level of subfolders is handled, as a
    // deeper name would keep a slash in its second part.
    std::map<std::string, Names> listed;  // by folder, "" the shared one
    for (const auto& [name, description] : after) {
      EXPECT_EQ(described(in(name)), description) << name;
      std::size_t slash = name.find('/');
      if (slash == std::string::npos)
        listed[""].push_back(name);
      else
        listed[name.substr(0, slash)].push_back(name.substr(slash + 1));
    }
    // This finds entries that a row did not list, such as a temporary file left behind. The lists
    // are compared in order, so the map's sorted names must match the order in which folder_names
    // gives them.
    EXPECT_EQ(testing_support::folder_names(folder()), listed[""]);
    for (const auto& [name, description] : after) {
      // Only real folders have descriptions with this ending here, so links to folders are not
      // entered. A folder with no listed contents gets an empty list and must be empty, which is
      // how a row shows that nothing was copied into it.
      if (!description.ends_with(" folder")) continue;
      EXPECT_EQ(testing_support::folder_names(in(name)), listed[name]) << name;
    }
  }

 private:
  ScratchFolder system_;
  ScratchFolder outside_;
  // Filled by note_outside() and compared in expect_outside_untouched().
  std::map<std::string, std::string> outside_before_;
};

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plants are given to other accounts and some runs change user, which takes root. A skip
    // raised in SetUp also keeps the test body from running.
    if (!testing_support::running_as_root())
      GTEST_SKIP() << "only root can set up other users' files";
    // The helpers that call mkdir and mkfifo depend on the umask. Fixing it makes folder modes
    // such as 2755 the same whatever the caller's shell had set.
    saved_umask_ = umask(022);
  }
  void TearDown() override { umask(saved_umask_); }

 private:
  mode_t saved_umask_ = 0;
};

// These are in the form described() returns: owner and group, mode, then the bytes. They serve for
// files that must stay as planted and also for copies that must end up exactly like them.
const std::string kGameConfiguration = "kv-test:kv-test 0600 " + kConfiguration;
const std::string kGameWorkFile = "kv-test:kv-test 0600 " + kPatched;

// One copy or deletion in a folder that the co-user prepared.
struct Case {
  // Shown with each failure through SCOPED_TRACE, as all rows run inside a single test.
  const char* what;
  // Runs as root before the command, on a fresh scene.
  std::function<void(const Scene&)> plant;
  std::string line;
  // Also settles the exit code: kCopied means 0, and other output means 1.
  std::string output;
  std::map<std::string, std::string> after;  // the whole folder
  std::optional<TestUser> runner = std::nullopt;  // root when none
  // Has an effect only with a runner. It lets kv-other act as a member of kv-test's group without
  // changing the accounts themselves.
  std::optional<TestUser> runner_also_in_group_of = std::nullopt;
};

// A file that a row plants but does not list in its expected folder must be gone after the
// command, and one that it lists must match in owner, group, mode and bytes.
const Case kCases[] = {
    {"a link to a folder as the target: the copy does not go into it",
     [](const Scene& s) {
       s.plant_game_files();
       // Copying to a folder normally means copying into it, which would put rune.ini into root's
       // folder. The refusal shows in the link left standing and in the outside check.
       s.plant_link(s.in("kvb_rune.ini"), s.outside("root"), TestUser::kOther);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to OUTSIDE/root of kv-other"},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"a link to a folder, even root's own",
     [](const Scene& s) {
       s.plant_game_files();
       // The owner is left out, so the link is root's. Only that differs from the row before,
       // which shows that the refusal does not hang on who made the link.
       s.plant_link(s.in("kvb_rune.ini"), s.outside("root"), std::nullopt);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to OUTSIDE/root of root"},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"a planted empty 0644 first backup: the copy is the game user's, 0600",
     [](const Scene& s) {
       s.plant_game_files();
       // Writing into this file as it stands would leave it kv-other's and readable by all. The
       // expected kv-test owner and 0600 show that neither the planted owner nor its bits survive.
       s.plant(s.in("kvb_rune.bak"), "", 0644, TestUser::kOther);
     },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"kvb_rune.bak", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"a planted 0666 previous copy: no more open than the configuration",
     [](const Scene& s) {
       s.plant_game_files();
       s.plant(s.in("kvb_rune.ini"), "", 0666, TestUser::kOther);
     },
     "copy rune.ini kvb_rune.ini", kCopied,
     {{"kvb_rune.ini", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"a planted 0666 first backup, another user of the folder runs",
     [](const Scene& s) {
       s.plant_game_files();
       // A runner who is not root cannot change the owner of kv-other's file. For the result to be
       // kv-test's, a new file has to take over the name, which write permission on the folder
       // allows.
       s.plant(s.in("kvb_rune.bak"), "", 0666, TestUser::kOther);
     },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"kvb_rune.bak", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}},
     TestUser::kTest},
    {"the configuration a co-user's link to root's secret: not read",
     [](const Scene& s) {
       // Root could read the secret, so file permissions alone would not stop this copy. The
       // planted backup must also stay as it was, and its description ends in a space because it
       // holds no bytes.
       s.plant_link(s.in("rune.ini"), s.outside("secret"), TestUser::kOther);
       s.plant(s.in("kvb_rune.bak"), "", 0644, TestUser::kOther);
     },
     "copy rune.ini kvb_rune.bak", kDenied,
     {{"kvb_rune.bak", "kv-other:kv-other 0644 "},
      {"rune.ini", "link to OUTSIDE/secret of kv-other"}}},
    {"the configuration a FIFO: refused without waiting for a writer",
     [](const Scene& s) { s.plant_fifo(s.in("rune.ini"), TestUser::kOther); },
     "copy rune.ini kvb_rune.bak", kDenied, {{"rune.ini", "FIFO"}}},
    {"the first backup a FIFO: refused, not opened",
     [](const Scene& s) {
       // Opening a FIFO for writing waits for a reader, and none ever comes here, so a copy that
       // opened it in the ordinary way would hang the test.
       s.plant_game_files();
       s.plant_fifo(s.in("kvb_rune.bak"), TestUser::kOther);
     },
     "copy rune.ini kvb_rune.bak", kDenied,
     {{"kvb_rune.bak", "FIFO"},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"the configuration root's link to a device: refused, nothing read",
     [](const Scene& s) {
       // Reading /dev/zero never reaches an end, so a copy that followed this link and read to the
       // end would not finish.
       s.plant_link(s.in("rune.ini"), "/dev/zero", std::nullopt);
     },
     "copy rune.ini kvb_rune.bak", kDenied,
     {{"rune.ini", "link to /dev/zero of root"}}},
    {"the target root's link to a device: refused, nothing written",
     [](const Scene& s) {
       s.plant_game_files();
       // The link itself must still stand afterwards, so replacing it with an ordinary file would
       // fail this row just as writing through it would.
       s.plant_link(s.in("kvb_rune.bak"), "/dev/full", std::nullopt);
     },
     "copy rune.ini kvb_rune.bak", kDenied,
     {{"kvb_rune.bak", "link to /dev/full of root"},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"root in the game user's folder: the backup is the game user's",
     [](const Scene& s) { s.plant_game_files(); },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"kvb_rune.bak", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"root in the game user's folder: the install keeps the game user's bits",
     [](const Scene& s) {
       s.plant_game_files();
       // Both files move from 0600 to 0640, so the row can tell whether the installed file keeps
       // the group's read bit. The command names the target Rune.ini, yet only rune.ini may exist
       // afterwards: the name is matched without regard to case and no second file appears.
       chmod(s.in("rune.ini").c_str(), 0640);
       // As the program makes it: the configuration's group keeps its bits.
       chmod(s.in("kvo_rune.ini").c_str(), 0640);
     },
     "copy kvo_rune.ini Rune.ini", kCopied,
     {{"kvo_rune.ini", "kv-test:kv-test 0640 " + kPatched},
      {"rune.ini", "kv-test:kv-test 0640 " + kPatched}}},
    {"a group member's backup of another member's configuration",
     [](const Scene& s) {
       // The runner is not root and cannot make the backup kv-test's, so it is kv-other's with the
       // group kv-test. The mode goes from 0660 to 0640: the group can still read the backup but
       // not write it.
       s.plant(s.in("rune.ini"), kConfiguration, 0660, TestUser::kTest);
     },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"kvb_rune.bak", "kv-other:kv-test 0640 " + kConfiguration},
      {"rune.ini", "kv-test:kv-test 0660 " + kConfiguration}},
     TestUser::kOther, TestUser::kTest},
    {"another user's copy of a 0644 configuration of a group they are not "
     "in: its group reads it as everyone does",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0644, TestUser::kTest);
       // The -1 leaves the owner alone, so the file becomes kv-test:root. The runner is not in
       // group root and the copy gets kv-test, the shared folder's group, instead. The group's
       // read bit may stay in 0644 because everyone has that bit too.
       chown(s.in("rune.ini").c_str(), -1, 0);
     },
     "copy rune.ini kvb_rune.ini", kCopied,
     {{"kvb_rune.ini", "kv-other:kv-test 0644 " + kConfiguration},
      {"rune.ini", "kv-test:root 0644 " + kConfiguration}},
     TestUser::kOther},
    {"a group member installs over another member's configuration",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0660, TestUser::kTest);
       s.plant(s.in("kvo_rune.ini"), kPatched, 0660, TestUser::kOther);
       // Planting gave the work file kv-other's own group, and this changes the group alone to
       // kv-test. After the install rune.ini belongs to kv-other, which shows that it was
       // replaced: writing into the old file, which 0660 would have allowed, would have kept
       // kv-test as owner.
       chown(s.in("kvo_rune.ini").c_str(), -1,
             testing_support::account_of(TestUser::kTest).gid);
     },
     "copy kvo_rune.ini rune.ini", kCopied,
     {{"kvo_rune.ini", "kv-other:kv-test 0660 " + kPatched},
      {"rune.ini", "kv-other:kv-test 0660 " + kPatched}},
     TestUser::kOther, TestUser::kTest},
    {"a linked configuration whose link's owner owns the file",
     [](const Scene& s) {
       // As the program makes it: with the configuration's bits.
       s.plant(s.in("kvo_rune.ini"), kPatched, 0640, TestUser::kTest);
       s.make_folder(s.in("game"), TestUser::kTest);
       s.plant(s.in("game/RUNE.INI"), kConfiguration, 0640, TestUser::kTest);
       // Link and file have the same owner, so the link is followed. The new bytes must arrive in
       // game/RUNE.INI while rune.ini remains a link, rather than the link being replaced by a
       // file.
       s.plant_link(s.in("rune.ini"), "game/RUNE.INI", TestUser::kTest);
     },
     "copy kvo_rune.ini rune.ini", kCopied,
     {{"game", "kv-test:kv-test 2755 folder"},
      {"game/RUNE.INI", "kv-test:kv-test 0640 " + kPatched},
      {"kvo_rune.ini", "kv-test:kv-test 0640 " + kPatched},
      {"rune.ini", "link to game/RUNE.INI of kv-test"}}},
    {"a linked configuration read through the link of its owner",
     [](const Scene& s) {
       s.make_folder(s.in("game"), TestUser::kTest);
       s.plant(s.in("game/RUNE.INI"), kConfiguration, 0600, TestUser::kTest);
       s.plant_link(s.in("rune.ini"), "game/RUNE.INI", TestUser::kTest);
     },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"game", "kv-test:kv-test 2755 folder"},
      {"game/RUNE.INI", kGameConfiguration},
      {"kvb_rune.bak", kGameConfiguration},
      {"rune.ini", "link to game/RUNE.INI of kv-test"}}},
    {"a configuration linked by root to the game user's file: root's link "
     "alone is no trust, the co-user may have moved it there",
     [](const Scene& s) {
       s.plant(s.in("kvo_rune.ini"), kPatched, 0600, TestUser::kTest);
       s.make_folder(s.in("game"), TestUser::kTest);
       s.plant(s.in("game/RUNE.INI"), kConfiguration, 0600, TestUser::kTest);
       // The layout is that of the linked install accepted above, but here the link is root's and
       // the file kv-test's. The two owners differ, and the file behind the link must keep its old
       // bytes.
       s.plant_link(s.in("rune.ini"), "game/RUNE.INI", std::nullopt);
     },
     "copy kvo_rune.ini rune.ini", kDenied,
     {{"game", "kv-test:kv-test 2755 folder"},
      {"game/RUNE.INI", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", "link to game/RUNE.INI of root"}}},
    {"S4: the game user's own 0644 file moved in as the previous copy: no "
     "more open than the configuration",
     [](const Scene& s) {
       s.plant_game_files();
       // The file already belongs to the right user, so the mode is what this row tests: 0644 has
       // to become 0600, as the configuration has it.
       s.plant(s.in("kvb_rune.ini"), "defaults", 0644, TestUser::kTest);
     },
     "copy rune.ini kvb_rune.ini", kCopied,
     {{"kvb_rune.ini", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
    {"S4: the same with setuid and setgid bits, the game user runs",
     [](const Scene& s) {
       s.plant_game_files();
       s.plant(s.in("kvb_rune.ini"), "defaults", 06755, TestUser::kTest);
     },
     "copy rune.ini kvb_rune.ini", kCopied,
     {{"kvb_rune.ini", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}},
     TestUser::kTest},
    {"S10: root's link with a folder part moved in as the previous copy, "
     "the folder a co-user's link to root's folder: refused",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0600, TestUser::kOther);
       s.plant_link(s.in("kvb_rune.ini"), "lib/RUNE.INI", std::nullopt);
       // kvb_rune.ini leads through lib to root's RUNE.INI outside. A check of the first link and
       // the final file alone would find root as the owner of both, so the co-user's link in the
       // middle has to count as well.
       s.plant_link(s.in("lib"), s.outside("root"), TestUser::kOther);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to lib/RUNE.INI of root"},
      {"lib", "link to OUTSIDE/root of kv-other"},
      {"rune.ini", "kv-other:kv-other 0600 " + kConfiguration}}},
    {"S10: the same with a folder of root's: root's copy of the co-user's "
     "file would hand root's file to the co-user",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0600, TestUser::kOther);
       s.plant_link(s.in("kvb_rune.ini"), "lib/RUNE.INI", std::nullopt);
       s.make_folder(s.in("lib"));
       // Link, folder and file are all root's here, so their owners alone give no reason to
       // refuse. The source is kv-other's, though, and a copy by root takes the owner of its
       // source, so lib/RUNE.INI would end up belonging to kv-other.
       s.plant(s.in("lib/RUNE.INI"), kRootsOwn, 0644);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to lib/RUNE.INI of root"},
      {"lib", "root:kv-test 2755 folder"},
      {"lib/RUNE.INI", "root:kv-test 0644 " + kRootsOwn},
      {"rune.ini", "kv-other:kv-other 0600 " + kConfiguration}}},
    {"T4: the target the co-user's folder whose default ACL lets them read "
     "new files: nothing goes into it",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0640, TestUser::kTest);
       // A copy placed in this folder would take on its default ACL and be readable by kv-other,
       // although 0640 shuts them out. The row lists nothing inside the folder, so it must still
       // be empty.
       s.plant_reading_folder(s.in("kvb_rune.ini"));
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "kv-other:kv-other 0777 folder"},
      {"rune.ini", "kv-test:kv-test 0640 " + kConfiguration}}},
    {"T4s: the same when the game user runs",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0640, TestUser::kTest);
       s.plant_reading_folder(s.in("kvb_rune.ini"));
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "kv-other:kv-other 0777 folder"},
      {"rune.ini", "kv-test:kv-test 0640 " + kConfiguration}},
     TestUser::kTest},
    {"T4: the shared folder's default ACL lets the co-user read new files: "
     "the copy keeps none of it",
     [](const Scene& s) {
       s.plant_game_files();
       chmod(s.in("rune.ini").c_str(), 0640);
       // A default ACL applies only to files made later, so it is set after the plants and they
       // carry none. If the copy kept it, its description would read "0640 with an ACL" and no
       // longer match.
       testing_support::let_read_new_files(s.folder(), TestUser::kOther);
     },
     "copy rune.ini kvb_rune.bak", kCopied,
     {{"kvb_rune.bak", "kv-test:kv-test 0640 " + kConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", "kv-test:kv-test 0640 " + kConfiguration}}},
    {"T5: the target the co-user's link to her file in her folder outside: "
     "the game user's copy is not written there",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0640, TestUser::kTest);
       s.plant_reading_folder(s.outside("pub"));
       // With 0666 the game user is allowed to write to this file, so permissions would not stop
       // the copy. The refusal has to come from the link being the co-user's.
       s.plant(s.outside("pub/loot"), "loot", 0666, TestUser::kOther);
       s.plant_link(s.in("kvb_rune.ini"), s.outside("pub/loot"),
                    TestUser::kOther);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to OUTSIDE/pub/loot of kv-other"},
      {"rune.ini", "kv-test:kv-test 0640 " + kConfiguration}},
     TestUser::kTest},
    {"T5: the same link to a file of the game user's, the link the "
     "co-user's: refused",
     [](const Scene& s) {
       s.plant(s.in("rune.ini"), kConfiguration, 0640, TestUser::kTest);
       s.plant(s.outside("loot"), "loot", 0666, TestUser::kTest);
       // The file now belongs to the runner and only the link is kv-other's. Owning the file at
       // the end is therefore not enough for the link to be followed.
       s.plant_link(s.in("kvb_rune.ini"), s.outside("loot"), TestUser::kOther);
     },
     "copy rune.ini kvb_rune.ini", kDenied,
     {{"kvb_rune.ini", "link to OUTSIDE/loot of kv-other"},
      {"rune.ini", "kv-test:kv-test 0640 " + kConfiguration}},
     TestUser::kTest},
    {"the runner's own leftovers go, nobody else's and nothing else",
     [](const Scene& s) {
       s.plant_game_files();
       // Root runs this copy, so of the five names only this one may go: it is root's, an ordinary
       // file, and has six characters after the prefix. The others each miss one condition: BBBBBB
       // is kv-other's, CCCCCCC has seven characters, DDDDDD is a link and EEEEEE is a folder.
       s.plant(s.in(".kvcmd-AAAAAA"), "left", 0600);
       s.plant(s.in(".kvcmd-BBBBBB"), "left", 0600, TestUser::kOther);
       s.plant(s.in(".kvcmd-CCCCCCC"), "left", 0600);
       s.plant_link(s.in(".kvcmd-DDDDDD"), s.outside("secret"), std::nullopt);
       s.make_folder(s.in(".kvcmd-EEEEEE"));
     },
     "copy rune.ini kvb_rune.ini", kCopied,
     {{".kvcmd-BBBBBB", "kv-other:kv-other 0600 left"},
      {".kvcmd-CCCCCCC", "root:kv-test 0600 left"},
      {".kvcmd-DDDDDD", "link to OUTSIDE/secret of root"},
      {".kvcmd-EEEEEE", "root:kv-test 2755 folder"},
      {"kvb_rune.ini", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", kGameConfiguration}}},
};

TEST_F(SharedFolder, EachPlantedFileIsRefusedOrHarmless) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    c.plant(scene);
    // Made once the plants stand and before the command starts, so that the promises are judged
    // against the prepared folder and for the user who really runs the command.
    testing_support::RunPromises promises(
        scene.folder(),
        c.runner ? testing_support::runner_of(*c.runner, c.runner_also_in_group_of)
                 : testing_support::this_runner());
    // This has to follow the plants, as some of them put files such as pub/loot outside, and those
    // would otherwise count as changes made by the command.
    scene.note_outside();
    ProgramRun run = scene.run(c.line, c.runner, c.runner_also_in_group_of);
    promises.expect_kept(run.output, testing_support::RunEnd::kCommand);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.output == kCopied ? 0 : 1);
    scene.expect_folder(c.after);
    scene.expect_outside_untouched();
  }
}

// The name of the copy's new file in the folder, while there is one.
std::string new_file_in(const Scene& scene) {
  // The prefix is the one kvcmd gives its temporary files. An empty result means that there is
  // none at the moment, and callers must check for it. No race plants such a name itself, so a
  // match is the file of the copy under way.
  for (const std::string& name : testing_support::folder_names(scene.folder()))
    if (name.starts_with(".kvcmd-")) return name;
  return {};
}

// A race that the co-user wins: kvcmd is held in a system call while the
// co-user acts.
struct Race {
  const char* what;
  // Names the system call at which kvcmd is stopped, and for a call that is made for several paths
  // also the path to wait for.
  std::function<HeldCallKind(const Scene&)> held_call;
  std::function<void(const Scene&)> plant;
  // Carried out by the test as root while kvcmd is held. The co-user's part shows only in the
  // owner given to the planted links.
  std::function<void(const Scene&)> act;
  std::map<std::string, std::string> after;  // the whole folder
};

const Race kRaces[] = {
    {"the new file renamed away and a link put in its place before the "
     "rename: the link is found installed and the copy fails",
     [](const Scene&) { return HeldCallKind{"renameat", SYS_renameat, 1, {}}; },
     [](const Scene& s) { s.plant_game_files(); },
     [](const Scene& s) {
       std::string name = new_file_in(s);
       ASSERT_FALSE(name.empty());
       // At this point the new file is complete but still has its temporary name. Moving it aside
       // lets the row check afterwards that it is still kv-test's, 0600, with its bytes unchanged.
       ASSERT_EQ(rename(s.in(name).c_str(), s.in("moved").c_str()), 0);
       // The link takes the very name that the held call is about to rename. A rename moves a link
       // itself and does not follow it, so rune.ini becomes this link, and kvcmd must notice that
       // afterwards and report a failure.
       s.plant_link(s.in(name), s.outside("secret"), TestUser::kOther);
     },
     {{"kvo_rune.ini", kGameWorkFile},
      {"moved", kGameWorkFile},
      {"rune.ini", "link to OUTSIDE/secret of kv-other"}}},
    {"the folder of a linked target flipped to a link to root's folder "
     "just before it is opened: refused",
     [](const Scene&) {
       return HeldCallKind{"openat2", SYS_openat2, 1, "game"};
     },
     [](const Scene& s) {
       s.plant(s.in("kvo_rune.ini"), kPatched, 0600, TestUser::kTest);
       s.make_folder(s.in("game"), TestUser::kTest);
       s.plant(s.in("game/RUNE.INI"), kConfiguration, 0600, TestUser::kTest);
       // The rule trusts the link, so only the flip can turn it elsewhere.
       s.plant_link(s.in("rune.ini"), "game/RUNE.INI", TestUser::kTest);
     },
     [](const Scene& s) {
       // The text of rune.ini stays "game/RUNE.INI", but after the swap the same path leads to
       // root's RUNE.INI outside. The configuration moves along to game.old and must keep its old
       // bytes there.
       ASSERT_EQ(rename(s.in("game").c_str(), s.in("game.old").c_str()), 0);
       s.plant_link(s.in("game"), s.outside("root"), TestUser::kOther);
     },
     {{"game", "link to OUTSIDE/root of kv-other"},
      {"game.old", "kv-test:kv-test 2755 folder"},
      {"game.old/RUNE.INI", kGameConfiguration},
      {"kvo_rune.ini", kGameWorkFile},
      {"rune.ini", "link to game/RUNE.INI of kv-test"}}},
};

TEST_F(SharedFolder, EachRaceIsRefusedOrHarmless) {
  for (const Race& race : kRaces) {
    SCOPED_TRACE(race.what);
    Scene scene;
    race.plant(scene);
    scene.note_outside();
    // Each race uses the same install command and gives no user, so kvcmd runs with the rights of
    // the test process, where a wrong step would do the most harm.
    HeldRun run(race.held_call(scene),
                scene.kvcmd_line("copy kvo_rune.ini rune.ini"), scene.folder());
    // Stops the whole test, remaining races included, because without a held call the co-user's
    // step would not fall inside the window it is meant for.
    ASSERT_TRUE(run.wait_until_held());
    race.act(scene);
    // Checked after the step and before kvcmd is let go: had the call already gone through, the
    // expected result would say nothing about the race.
    EXPECT_TRUE(run.still_held()) << "the co-user acted too late";
    ProgramRun ended = run.finish();
    EXPECT_EQ(ended.output, kDenied);
    EXPECT_EQ(ended.exit_code, 1);
    scene.expect_folder(race.after);
    scene.expect_outside_untouched();
  }
}

}  // namespace
