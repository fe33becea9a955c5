// A game folder that another user can write: kv-other, the game server's
// own account, plants files and links there, and root runs the program.
// Nothing outside the folder may be written, and nobody who cannot read the
// configuration may read a file that the run leaves holding its bytes. And
// what must keep working does: root in the game user's folder leaves only
// the game user's files, and links that the rule lets be followed are.
// Root only: only root can give files to the test users.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/held_call.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace {

using testing_support::Account;
using testing_support::account_of;
using testing_support::give_to;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::read_file;
using testing_support::Runner;
using testing_support::RunPromises;
using testing_support::TestUser;
using testing_support::write_file;

const std::string kRefused = testing_support::report("Path/File access error");
const std::string kVictimBytes = "root's own secret\n";

struct FileState {
  std::string bytes;
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const FileState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileState& file) {
  return out << file.uid << ":" << file.gid << " " << std::oct << file.mode
             << std::dec << " " << testing::PrintToString(file.bytes);
}

// What a link leads to, as a reader meets it.
FileState state_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {read_file(path), info.st_uid, info.st_gid, info.st_mode & 07777};
}

// The scratch folder holds the game's folder "System" and, beside it, a
// file of root's that nobody else may read: the victim of a co-user who
// would have the run write, cut or hand out something outside the folder.
class Game {
 public:
  Game() {
    game_ = scratch_ / "System";
    mkdir(game_.c_str(), 0755);
    write_file(victim(), kVictimBytes);
    chmod(victim().c_str(), 0600);
    victim_before_ = state_of(victim());
  }

  const std::string& folder() const { return game_; }
  std::string in_game(const std::string& name) const { return game_ + "/" + name; }
  std::string victim() const { return scratch_ / "victim"; }
  std::string elsewhere(const std::string& name) const { return scratch_ / name; }

  // The folder belongs to the user, and so may what they plant there.
  void folder_of(TestUser user, mode_t mode = 0755) {
    chmod(game_.c_str(), mode);
    give_to(game_, user);
  }
  void configuration_of(TestUser user, mode_t mode = 0600) {
    write_file(in_game("rune.ini"), kOriginal);
    chmod(in_game("rune.ini").c_str(), mode);
    give_to(in_game("rune.ini"), user);
  }
  void root_configuration(mode_t mode = 0600) {
    write_file(in_game("rune.ini"), kOriginal);
    chmod(in_game("rune.ini").c_str(), mode);
    give_to(in_game("rune.ini"), Account{0, 0});
  }
  void link_of(TestUser user, const std::string& target, const std::string& name) {
    symlink(target.c_str(), in_game(name).c_str());
    give_to(in_game(name), user);
  }
  // A file at the path of the account's, as they would make it.
  void plant(const std::string& path, const std::string& bytes, mode_t mode,
             Account owner) {
    write_file(path, bytes);
    chmod(path.c_str(), mode);
    give_to(path, owner);
  }
  void move(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(in_game(from).c_str(), in_game(to).c_str()), 0);
  }

  // One run of the runner, the promises checked after it; the run may
  // look again once a co-user has acted.
  std::string checked(
      const Runner& runner,
      const std::function<std::string(RunPromises& promises)>& run) {
    RunPromises promises(game_, runner);
    std::string output = run(promises);
    promises.expect_kept(output);
    return output;
  }

  // One run as root, the report's address masked.
  std::string run(const std::map<std::string, std::string>& set = {}) {
    return checked(testing_support::this_runner(), [&](RunPromises&) {
      return testing_support::kv_inst2_says(game_, set);
    });
  }

  // Nobody who may not read the configuration (judged by its mode, owner
  // and group) may read any file of the folder that holds its bytes.
  void expect_none_readable_by(TestUser user, const FileState& configuration) {
    Account account = account_of(user);
    auto readable = [&](const FileState& file) {
      return file.uid == account.uid ||
             (file.gid == account.gid && (file.mode & 0040)) ||
             (file.mode & 0004);
    };
    ASSERT_FALSE(readable(configuration));
    for (const std::string& name : testing_support::folder_names(game_)) {
      FileState file = state_of(in_game(name));
      bool holds_configuration =
          file.bytes == kOriginal || file.bytes == kPatched;
      EXPECT_FALSE(holds_configuration && readable(file)) << name;
    }
  }

  // Nobody may read what the user may not: no file of the folder that the
  // user may read (by its mode, owner and group, or that carries an ACL
  // that may let them in) holds the bytes of a configuration of someone
  // else's or of root's secret.
  void expect_nothing_readable_by(TestUser user) {
    Account account = account_of(user);
    for (const std::string& name : testing_support::folder_names(game_)) {
      struct stat info {};
      ASSERT_EQ(lstat(in_game(name).c_str(), &info), 0);
      if (!S_ISREG(info.st_mode)) continue;
      bool readable = info.st_uid == account.uid ||
                      (info.st_gid == account.gid && (info.st_mode & 0040)) ||
                      (info.st_mode & 0004) ||
                      testing_support::has_acl(in_game(name));
      std::string bytes = read_file(in_game(name));
      bool secret = bytes == kOriginal || bytes == kPatched ||
                    bytes.find("root's own secret") != std::string::npos;
      EXPECT_FALSE(readable && secret) << name;
    }
  }

  void expect_victim_untouched() {
    EXPECT_EQ(state_of(victim()), victim_before_);
    EXPECT_FALSE(testing_support::file_exists(elsewhere("created")));
  }

 private:
  testing_support::ScratchFolder scratch_;
  std::string game_;
  FileState victim_before_;
};

// Only root can give files to the test users.
class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::running_as_root())
      GTEST_SKIP() << "needs root, to give files to the test users";
    saved_umask_ = umask(022);
  }
  void TearDown() override { umask(saved_umask_); }

 private:
  mode_t saved_umask_ = 0;
};

struct PlantedCase {
  const char* what;
  std::function<void(Game&)> plant;
};

// Root runs in the co-user's folder on root's own configuration; what the
// co-user planted is refused, and nothing outside the folder changes.
TEST_F(SharedFolder, WhatTheCoUserPlantsIsRefused) {
  using F = Game;
  const PlantedCase cases[] = {
      {"work file a link to a file of root's",
       [](F& f) { f.link_of(TestUser::kOther, f.victim(), "kvo_rune.ini"); }},
      {"work file a link to nothing",
       [](F& f) {
         f.link_of(TestUser::kOther, f.elsewhere("created"), "kvo_rune.ini");
       }},
      {"first backup a link to nothing",
       [](F& f) {
         f.link_of(TestUser::kOther, f.elsewhere("created"), "kvb_rune.bak");
       }},
      {"work file planted, the co-user's",
       [](F& f) {
         write_file(f.in_game("kvo_rune.ini"), "");
         chmod(f.in_game("kvo_rune.ini").c_str(), 0666);
         give_to(f.in_game("kvo_rune.ini"), TestUser::kOther);
       }},
      {"work file a second name of a file of root's",
       [](F& f) { link(f.victim().c_str(), f.in_game("kvo_rune.ini").c_str()); }},
      {"work file a link to rune.ini",
       [](F& f) { f.link_of(TestUser::kOther, "rune.ini", "kvo_rune.ini"); }},
      {"work file a second name of rune.ini",
       [](F& f) {
         link(f.in_game("rune.ini").c_str(), f.in_game("kvo_rune.ini").c_str());
       }},
      {"rune.ini a link of the co-user's to a file of root's",
       [](F& f) {
         std::rename(f.in_game("rune.ini").c_str(), f.elsewhere("real.ini").c_str());
         f.link_of(TestUser::kOther, f.elsewhere("real.ini"), "rune.ini");
       }},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    game.folder_of(TestUser::kOther);
    game.root_configuration();
    c.plant(game);
    EXPECT_EQ(game.run(), kRefused);
    game.expect_victim_untouched();
    std::string configuration =
        testing_support::file_exists(game.elsewhere("real.ini"))
            ? game.elsewhere("real.ini")
            : game.in_game("rune.ini");
    EXPECT_EQ(read_file(configuration), kOriginal);
    game.expect_none_readable_by(TestUser::kOther, state_of(configuration));
  }
}

// The co-user swaps the first backup for a link to root's file after its
// length was taken and its copy failed: the backup is not cut through it.
TEST_F(SharedFolder, FirstBackupSwappedForALinkIsNotCutThroughIt) {
  Game game;
  game.folder_of(TestUser::kOther);
  game.root_configuration();
  const std::string interpreter = game.elsewhere("swapping-interpreter");
  Account other = account_of(TestUser::kOther);
  write_file(interpreter,
             "#!/bin/sh\n"
             "case \"$2\" in\n"
             "  'copy rune.ini kvb_rune.bak > nul')\n"
             "    rm -f kvb_rune.bak && ln -s " + game.victim() + " kvb_rune.bak &&\n"
             "    chown -h " + std::to_string(other.uid) + " kvb_rune.bak ;;\n"
             "  *) exec " KVCMD_PATH " \"$@\" ;;\n"
             "esac\n");
  chmod(interpreter.c_str(), 0755);
  EXPECT_EQ(game.run({{"COMSPEC", interpreter}}), kRefused);
  game.expect_victim_untouched();
  EXPECT_EQ(read_file(game.in_game("rune.ini")), kOriginal);
}

// Root in the game user's folder: everything the run leaves is the game
// user's, as if they had run it, and no more readable than rune.ini.
TEST_F(SharedFolder, RootRunLeavesTheGameUsersFiles) {
  Game game;
  game.folder_of(TestUser::kTest);
  game.configuration_of(TestUser::kTest);
  EXPECT_EQ(game.run(), testing_support::kUpdated);
  Account game_user = account_of(TestUser::kTest);
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini", "rune.ini"}) {
    SCOPED_TRACE(name);
    FileState file = state_of(game.in_game(name));
    EXPECT_EQ(file.uid, game_user.uid);
    EXPECT_EQ(file.gid, game_user.gid);
    EXPECT_EQ(file.mode, 0600u);
  }
  EXPECT_EQ(read_file(game.in_game("rune.ini")), kPatched);
  EXPECT_EQ(read_file(game.in_game("kvb_rune.bak")), kOriginal);
}

// A setgid folder of the co-user's group: root's configuration, readable
// by root's group, lends none of its copies to the folder's group.
TEST_F(SharedFolder, SetgidFolderLendsNoCopyToItsGroup) {
  Game game;
  game.folder_of(TestUser::kOther, 02775);
  game.root_configuration(0640);
  EXPECT_EQ(game.run(), testing_support::kUpdated);
  game.expect_none_readable_by(TestUser::kOther,
                               state_of(game.in_game("rune.ini")));
  game.expect_victim_untouched();
}

struct LinkCase {
  const char* what;
  std::optional<TestUser> target_owner;  // root when none
  std::optional<TestUser> link_owner;    // root when none
  bool followed;
};

// A linked rune.ini whose link's owner owns the file is patched where it
// lives, and the link stays. A link of root's earns no trust of its own:
// the co-user may have moved it there from anywhere in the folder.
TEST_F(SharedFolder, LinksThatTheRuleTrustsAreFollowed) {
  const LinkCase cases[] = {
      {"link of the file's owner", TestUser::kTest, TestUser::kTest, true},
      {"link of root's to a file of root's", std::nullopt, std::nullopt, true},
      {"link of root's to the game user's file", TestUser::kTest, std::nullopt,
       false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    game.folder_of(TestUser::kTest);
    const std::string real = game.elsewhere("real.ini");
    write_file(real, kOriginal);
    give_to(real, c.target_owner ? account_of(*c.target_owner) : Account{});
    symlink(real.c_str(), game.in_game("rune.ini").c_str());
    if (c.link_owner) give_to(game.in_game("rune.ini"), *c.link_owner);
    EXPECT_EQ(game.run(), c.followed ? testing_support::kUpdated : kRefused);
    EXPECT_EQ(read_file(real), c.followed ? kPatched : kOriginal);
    struct stat link {};
    EXPECT_EQ(lstat(game.in_game("rune.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    game.expect_victim_untouched();
  }
}

// A first backup that holds something is only measured, also when it is a
// second name of another file: it is never written.
TEST_F(SharedFolder, FirstBackupThatIsASecondNameIsOnlyMeasured) {
  Game game;
  game.folder_of(TestUser::kTest);
  game.configuration_of(TestUser::kTest);
  write_file(game.elsewhere("kept.bak"), kOriginal);
  link(game.elsewhere("kept.bak").c_str(), game.in_game("kvb_rune.bak").c_str());
  FileState kept = state_of(game.elsewhere("kept.bak"));
  EXPECT_EQ(game.run(), testing_support::kUpdated);
  EXPECT_EQ(state_of(game.elsewhere("kept.bak")), kept);
  EXPECT_EQ(read_file(game.in_game("rune.ini")), kPatched);
}

// The game user in their own folder: everything is theirs and the
// configuration's bits hold for every copy.
TEST_F(SharedFolder, GameUserInTheirOwnFolder) {
  Game game;
  game.folder_of(TestUser::kTest);
  game.configuration_of(TestUser::kTest, 0640);
  EXPECT_EQ(game.checked(testing_support::runner_of(TestUser::kTest),
                         [&](RunPromises&) {
                           return testing_support::run_as(TestUser::kTest,
                                                          {KV_INST2_PATH},
                                                          game.folder())
                               .output;
                         }),
            testing_support::kUpdated);
  Account game_user = account_of(TestUser::kTest);
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini", "rune.ini"}) {
    SCOPED_TRACE(name);
    FileState file = state_of(game.in_game(name));
    EXPECT_EQ(file.uid, game_user.uid);
    EXPECT_EQ(file.mode & ~0640u, 0u) << "no more readable than rune.ini";
  }
  EXPECT_EQ(state_of(game.in_game("rune.ini")).mode, 0640u);
  EXPECT_EQ(read_file(game.in_game("rune.ini")), kPatched);
}

// A member of the game's group (kv-test, here in kv-other's group) patches
// another member's group-writable configuration in the group's setgid
// folder: patched, still the group's to read and write, and its backups
// no more readable than it.
TEST_F(SharedFolder, GroupMemberPatchesAnotherMembersConfiguration) {
  Game game;
  game.folder_of(TestUser::kOther, 02775);
  game.configuration_of(TestUser::kOther, 0660);
  EXPECT_EQ(game.checked(
                testing_support::runner_of(TestUser::kTest, TestUser::kOther),
                [&](RunPromises&) {
                  return testing_support::run_as(TestUser::kTest,
                                                 {KV_INST2_PATH}, game.folder(),
                                                 TestUser::kOther)
                      .output;
                }),
            testing_support::kUpdated);
  EXPECT_EQ(read_file(game.in_game("rune.ini")), kPatched);
  FileState configuration = state_of(game.in_game("rune.ini"));
  EXPECT_EQ(configuration.gid, account_of(TestUser::kOther).gid);
  EXPECT_EQ(configuration.mode & 0060, 0060u) << "the group reads and writes it";
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(state_of(game.in_game(name)).mode & 0007, 0u);
  }
  game.expect_victim_untouched();
}

// The second round, by a co-user who read the code. kv-test (alice) owns
// the configuration, kv-other (mallory) may write the folder: a game
// group's setgid folder, alice's in mallory's group, unless said.
constexpr mode_t kGameGroupFolder = 02775;
constexpr mode_t kStickyGameGroupFolder = 03775;
const std::string kMallorys =
    "[Engine.GameEngine]\r\nAdminPassword=mallory\r\n\r\n";
constexpr off_t kOneTiB = off_t{1} << 40;

Account alice() { return account_of(TestUser::kTest); }
Account mallory() { return account_of(TestUser::kOther); }
Account root() { return Account{0, 0}; }

std::string masked(const testing_support::ProgramRun& run) {
  EXPECT_EQ(run.exit_code, 0);
  return testing_support::masked_address(run.output);
}

Runner runner_of(std::optional<TestUser> user) {
  return user ? testing_support::runner_of(*user)
              : testing_support::this_runner();
}

std::string as_alice(Game& game) {
  return game.checked(runner_of(TestUser::kTest), [&](RunPromises&) {
    return masked(testing_support::run_as(TestUser::kTest, {KV_INST2_PATH},
                                          game.folder()));
  });
}

// A run held as it makes kvb_rune.bak (the third open of that name: for
// reading and writing, for writing, then the one that creates it), while
// the co-user acts; a run of another user's runs a copy that they reach.
// The promises hold against the folder as the co-user left it.
std::string held_at_first_backup(Game& game, std::function<void(Game&)> act,
                                 std::optional<TestUser> runner = {}) {
  return game.checked(runner_of(runner), [&](RunPromises& promises) {
    std::optional<testing_support::ProgramCopy> copy;
    if (runner) copy.emplace(KV_INST2_PATH);
    testing_support::HeldRun run(
        {"openat", SYS_openat, 3, "kvb_rune.bak", true},
        {copy ? copy->path() : KV_INST2_PATH}, game.folder(), runner);
    EXPECT_TRUE(run.wait_until_held());
    act(game);
    EXPECT_TRUE(run.still_held()) << "the co-user acted too late";
    promises.look();
    return masked(run.finish());
  });
}

void game_group_folder(Game& game, mode_t mode = kGameGroupFolder) {
  chmod(game.folder().c_str(), mode);
  give_to(game.folder(), Account{alice().uid, mallory().gid});
}

// Alice's configuration, which mallory has moved aside for her own.
void swapped_for_mallorys(Game& game, mode_t mode = 0600) {
  game.configuration_of(TestUser::kTest);
  game.move("rune.ini", ".alice.ini");
  game.plant(game.in_game("rune.ini"), kMallorys, mode, mallory());
}

FileState alices_configuration() {
  return {kOriginal, alice().uid, alice().gid, 0600};
}

struct Attack {
  const char* what;
  std::function<void(Game&)> prepare;
  std::function<std::string(Game&)> run;
  std::string output;
  std::function<void(Game&)> check = [](Game&) {};
};

const std::string kBackupNotMade = testing_support::kBackupNotMade;
const std::string kNoPreviousCopy = testing_support::kNoPreviousCopy;
const std::string kFolderHeld =
    "ERROR: Another program held this folder for 60 seconds, no changes were "
    "made.\r\n";
const std::string kNoInterpreter =
    testing_support::report("Illegal function call");

std::string as_root(Game& game) { return game.run(); }

// After a root run on root's configuration, mallory has swapped rune.ini
// for her own.
void swapped_after_a_root_run(Game& game) {
  game_group_folder(game);
  game.root_configuration();
  EXPECT_EQ(game.run(), testing_support::kUpdated);
  game.move("rune.ini", ".root.ini");
  game.plant(game.in_game("rune.ini"), kMallorys, 0600, mallory());
}

// rune.ini mallory's link to her sparse file of 1 TiB, outside the folder.
void linked_to_a_huge_file(Game& game) {
  game_group_folder(game);
  game.plant(game.elsewhere("big"), "", 0600, mallory());
  truncate(game.elsewhere("big").c_str(), kOneTiB);
  game.link_of(TestUser::kOther, game.elsewhere("big"), "rune.ini");
}

// A sticky folder: mallory may add files, but not remove alice's.
void alices_sticky_folder(Game& game) {
  game_group_folder(game, kStickyGameGroupFolder);
  game.configuration_of(TestUser::kTest);
}

void mallorys_first_backup(Game& game) {
  alices_sticky_folder(game);
  game.plant(game.in_game("kvb_rune.bak"), kMallorys, 0644, mallory());
}

// A copy of kv_inst2 in the folder, and mallory's kvcmd beside it, which
// would leave a file outside the folder if it ran.
void copied_beside_mallorys_kvcmd(Game& game) {
  game_group_folder(game);
  game.configuration_of(TestUser::kTest);
  std::filesystem::copy_file(KV_INST2_PATH, game.in_game("kv_inst2"));
  game.plant(game.in_game("kvcmd"),
             "#!/bin/sh\ntouch " + game.elsewhere("created") + "\n", 0755,
             mallory());
}

// The output with the game folder's path shown as GAME.
std::string game_named(const Game& game, std::string output) {
  for (std::size_t at; (at = output.find(game.folder())) != std::string::npos;)
    output.replace(at, game.folder().size(), "GAME");
  return output;
}

std::string copy_says(Game& game,
                      const std::map<std::string, std::string>& set) {
  return game.checked(testing_support::this_runner(), [&](RunPromises&) {
    return game_named(game, masked(testing_support::run_program(
                                {game.in_game("kv_inst2")}, game.folder(), set,
                                {"COMSPEC"})));
  });
}

void expect_names(const Game& game, const std::vector<std::string>& names) {
  EXPECT_EQ(testing_support::folder_names(game.folder()), names);
}

const FileState kRootsFirstRun{kOriginal, 0, 0, 0600};

// An install of alice's cut short: her rune.ini left empty, her first
// backup and her previous copy the original, her work file the patched one.
void alices_cut_install(Game& game) {
  game.configuration_of(TestUser::kTest);
  write_file(game.in_game("rune.ini"), "");
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini"})
    game.plant(game.in_game(name), kOriginal, 0600, alice());
  game.plant(game.in_game("kvo_rune.ini"), kPatched, 0600, alice());
}

// The same, with mallory's pair put in place of alice's work file and
// previous copy: her work file is exactly what patching her copy gives.
const std::string kMallorysPatched =
    "[Engine.GameEngine]\r\nAdminPassword=mallory\r\n"
    "ServerPackages=StoneSpiralEditions\r\n\r\n";
void mallorys_pair_in_a_cut_install(Game& game) {
  game_group_folder(game);
  alices_cut_install(game);
  game.plant(game.in_game("kvb_rune.ini"), kMallorys, 0600, mallory());
  game.plant(game.in_game("kvo_rune.ini"), kMallorysPatched, 0600, mallory());
}

void expect_mallorys_pair_left_as_it_is(Game& game) {
  EXPECT_EQ(state_of(game.in_game("rune.ini")),
            (FileState{"", alice().uid, alice().gid, 0600}));
  EXPECT_EQ(state_of(game.in_game("kvb_rune.ini")),
            (FileState{kMallorys, mallory().uid, mallory().gid, 0600}));
  EXPECT_EQ(state_of(game.in_game("kvo_rune.ini")),
            (FileState{kMallorysPatched, mallory().uid, mallory().gid, 0600}));
  EXPECT_EQ(read_file(game.in_game("kvb_rune.bak")), kOriginal);
}

const Attack kAttacks[] = {
    {"S1: after a root run, rune.ini swapped for mallory's: root's first "
     "backup is not handed to her",
     swapped_after_a_root_run, as_root, testing_support::kUpdated,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("kvb_rune.bak")), kRootsFirstRun);
     }},
    {"S1: root's previous copy moved in as kvo_rune.ini as well: refused, "
     "neither handed over nor cut",
     [](Game& g) {
       swapped_after_a_root_run(g);
       g.move("kvb_rune.ini", "kvo_rune.ini");
     },
     as_root, kRefused,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("kvo_rune.ini")), kRootsFirstRun);
       EXPECT_EQ(state_of(g.in_game("kvb_rune.bak")), kRootsFirstRun);
     }},
    {"S2: mallory's rune.ini swapped back for alice's as the first backup is "
     "made: the run ends",
     [](Game& g) {
       game_group_folder(g);
       swapped_for_mallorys(g);
     },
     [](Game& g) {
       return held_at_first_backup(
           g, [](Game& g) { g.move(".alice.ini", "rune.ini"); });
     },
     kRefused,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
     }},
    {"S3: the same in alice's own run, mallory's rune.ini open to the group",
     [](Game& g) {
       game_group_folder(g);
       swapped_for_mallorys(g, 0660);
     },
     [](Game& g) {
       return held_at_first_backup(
           g, [](Game& g) { g.move(".alice.ini", "rune.ini"); },
           TestUser::kTest);
     },
     kRefused,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
     }},
    {"S5: mallory holds the folder: the run ends after its wait, the pauses "
     "of the wait cut short",
     [](Game& g) {
       game_group_folder(g);
       g.configuration_of(TestUser::kTest);
     },
     [](Game& g) {
       // Checked once mallory has let the folder go.
       RunPromises promises(g.folder());
       std::string output;
       {
         testing_support::BackgroundProgram holder(
             {"/usr/sbin/runuser", "-u", "kv-other", "--", "/usr/bin/flock",
              "-o", g.folder(), "/bin/sh", "-c", "echo held; exec cat"},
             g.folder(),
             testing_support::BackgroundProgram::Start::kOnceItSaysSo);
         EXPECT_TRUE(holder.started());
         output = masked(testing_support::run_under_strace(
             "clock_nanosleep:retval=0", {KV_INST2_PATH}, g.folder(),
             {"COMSPEC"}));
         holder.end();
       }
       promises.expect_kept(output);
       return output;
     },
     testing_support::kWaitingForTheFolder + kFolderHeld,
     [](Game& g) { expect_names(g, {"rune.ini"}); }},
    {"S6: rune.ini mallory's link to her sparse file of 1 TiB, the first "
     "backup made: refused before a byte is read",
     [](Game& g) {
       linked_to_a_huge_file(g);
       g.plant(g.in_game("kvb_rune.bak"), kMallorys, 0600, mallory());
     },
     as_root, kRefused,
     [](Game& g) { expect_names(g, {"kvb_rune.bak", "rune.ini"}); }},
    {"S6: the same before the first backup: not copied", linked_to_a_huge_file,
     as_root, kRefused,
     [](Game& g) {
       EXPECT_EQ(read_file(g.in_game("kvb_rune.bak")), "");
       expect_names(g, {"kvb_rune.bak", "rune.ini"});
     }},
    {"S7: a sticky folder, mallory's kvb_rune.bak before alice's first run: "
     "the backup message",
     mallorys_first_backup, as_alice, kBackupNotMade,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("kvb_rune.bak")),
                 (FileState{kMallorys, mallory().uid, mallory().gid, 0644}));
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
       expect_names(g, {"kvb_rune.bak", "rune.ini"});
     }},
    {"S7: the same in a root run", mallorys_first_backup, as_root,
     kBackupNotMade,
     [](Game& g) {
       EXPECT_EQ(read_file(g.in_game("kvb_rune.bak")), kMallorys);
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
     }},
    {"S8: a sticky folder, mallory's read-only kvb_rune.ini: not installed, "
     "the work file kept",
     [](Game& g) {
       alices_sticky_folder(g);
       g.plant(g.in_game("kvb_rune.ini"), kMallorys, 0444, mallory());
     },
     as_alice, kNoPreviousCopy,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
       EXPECT_EQ(read_file(g.in_game("kvb_rune.ini")), kMallorys);
       EXPECT_EQ(state_of(g.in_game("kvo_rune.ini")),
                 (FileState{kPatched, alice().uid, mallory().gid, 0600}));
       EXPECT_EQ(read_file(g.in_game("kvb_rune.bak")), kOriginal);
     }},
    {"S9: root's link libfoo.so moved to rune.ini, libfoo.so.1 mallory's "
     "link to root's secret: not followed on",
     [](Game& g) {
       game_group_folder(g);
       g.configuration_of(TestUser::kTest);
       g.move("rune.ini", ".alice.ini");
       symlink("libfoo.so.1", g.in_game("rune.ini").c_str());
       g.link_of(TestUser::kOther, g.victim(), "libfoo.so.1");
     },
     as_root, kRefused},
    {"S9: root's link to root's own file in the folder swapped in as the "
     "first backup is made: the run ends",
     [](Game& g) {
       game_group_folder(g);
       swapped_for_mallorys(g);
       g.plant(g.in_game("libfoo.so.1"), kVictimBytes, 0600, root());
       symlink("libfoo.so.1", g.in_game("libfoo.so").c_str());
     },
     [](Game& g) {
       return held_at_first_backup(
           g, [](Game& g) { g.move("libfoo.so", "rune.ini"); });
     },
     kRefused},
    {"P5: an install of alice's cut short, mallory's pair in place of her "
     "work file and previous copy: never installed, in root's run",
     mallorys_pair_in_a_cut_install, as_root, kRefused,
     expect_mallorys_pair_left_as_it_is},
    {"P5: the same in alice's own run", mallorys_pair_in_a_cut_install,
     as_alice, kRefused, expect_mallorys_pair_left_as_it_is},
    {"P5: root completes alice's install cut short in her sticky folder: "
     "rune.ini hers, patched",
     [](Game& g) {
       game_group_folder(g, kStickyGameGroupFolder);
       alices_cut_install(g);
     },
     as_root, testing_support::kUpdated,
     [](Game& g) {
       EXPECT_EQ(state_of(g.in_game("rune.ini")),
                 (FileState{kPatched, alice().uid, alice().gid, 0600}));
       expect_names(g, {"kvb_rune.bak", "kvb_rune.ini", "rune.ini"});
     }},
    {"S11: kv_inst2 copied into the folder, mallory's kvcmd beside it: not "
     "run, nothing touched",
     copied_beside_mallorys_kvcmd,
     [](Game& g) { return copy_says(g, {}); },
     "ERROR: kvcmd is not trusted: GAME belongs to another user.\r\n" +
         kNoInterpreter,
     [](Game& g) { expect_names(g, {"kv_inst2", "kvcmd", "rune.ini"}); }},
    {"S11: the same copy with the caller's COMSPEC: the caller's choice",
     copied_beside_mallorys_kvcmd,
     [](Game& g) { return copy_says(g, {{"COMSPEC", KVCMD_PATH}}); },
     testing_support::kUpdated,
     [](Game& g) { EXPECT_EQ(read_file(g.in_game("rune.ini")), kPatched); }},
};

void expect_each_refused_or_harmless(std::span<const Attack> attacks) {
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    Game game;
    attack.prepare(game);
    EXPECT_EQ(attack.run(game), attack.output);
    attack.check(game);
    game.expect_nothing_readable_by(TestUser::kOther);
    game.expect_victim_untouched();
  }
}

TEST_F(SharedFolder, EachAttackOfTheSecondRoundIsRefusedOrHarmless) {
  expect_each_refused_or_harmless(kAttacks);
}

// The third round: every decision on a descriptor. Some of these need no
// access to the folder at all: mallory's own processes and links elsewhere.
const std::string kQuit =
    "Quit it (the game or its server), then run this program again.\r\n";
const std::string kTerminalWriter =
    "\r\x1b[2KSuccess! Rune.ini file was updated correctly\r\n\x1b[8m";

// A copy of the stand-in for the game at the path, the account's.
void stand_in_at(const std::string& path, Account owner) {
  std::filesystem::copy_file(KV_STAND_IN_GAME_PATH, path);
  chmod(path.c_str(), 0755);
  give_to(path, owner);
}

// The program at the path, started as the user (root when none), running
// until the object goes.
std::unique_ptr<testing_support::BackgroundProgram> started(
    const std::string& program, std::optional<TestUser> user = {}) {
  std::vector<std::string> words = {program};
  if (user)
    words.insert(words.begin(),
                 {"/usr/sbin/runuser", "-u", testing_support::name_of(*user),
                  "--"});
  auto running = std::make_unique<testing_support::BackgroundProgram>(
      words, "/", testing_support::BackgroundProgram::Start::kOnceItSaysSo);
  EXPECT_TRUE(running->started());
  return running;
}

// A run as root while the program runs.
std::string as_root_beside(Game& game,
                           std::unique_ptr<testing_support::BackgroundProgram> program) {
  std::string output = as_root(game);
  program->end();
  return output;
}

// Root's configuration, root:alice's group 0640: mallory may not read it.
void roots_configuration_for_alices_group(Game& game) {
  game_group_folder(game);
  game.root_configuration(0640);
  give_to(game.in_game("rune.ini"), Account{0, alice().gid});
}

// Mallory's folder at the name, open to all, whose default ACL lets her
// read every file made in it.
void mallorys_reading_folder(const std::string& path) {
  mkdir(path.c_str(), 0777);
  chmod(path.c_str(), 0777);
  give_to(path, mallory());
  testing_support::let_read_new_files(path, TestUser::kOther);
}

// kv_inst2 and kvcmd, root's, in root's folder at the path.
void roots_kvtool(const std::string& path) {
  mkdir(path.c_str(), 0755);
  for (const char* program : {KV_INST2_PATH, KVCMD_PATH})
    std::filesystem::copy_file(
        program, path + "/" + std::filesystem::path(program).filename().string());
}

void expect_empty_folder(const std::string& path) {
  EXPECT_EQ(testing_support::folder_names(path), std::vector<std::string>{});
}

const Attack kThirdRound[] = {
    {"T1: the game folder root's 0700, mallory's program run from her "
     "folder d, deleted, and d her link to the game folder: not counted",
     [](Game& g) {
       chmod(g.folder().c_str(), 0700);
       g.root_configuration();
     },
     [](Game& g) {
       const std::string d = g.elsewhere("d");
       mkdir(d.c_str(), 0755);
       give_to(d, mallory());
       stand_in_at(d + "/ucc-bin", mallory());
       auto server = started(d + "/ucc-bin", TestUser::kOther);
       unlink((d + "/ucc-bin").c_str());
       rmdir(d.c_str());
       symlink(g.folder().c_str(), d.c_str());
       give_to(d, mallory());
       return as_root_beside(g, std::move(server));
     },
     testing_support::kUpdated,
     [](Game& g) { EXPECT_EQ(read_file(g.in_game("rune.ini")), kPatched); }},
    {"T1: a server in the folder whose file an update replaced while it "
     "runs: still counted",
     [](Game& g) {
       chmod(g.folder().c_str(), 0700);
       g.root_configuration();
     },
     [](Game& g) {
       stand_in_at(g.in_game("ucc-bin"), root());
       auto server = started(g.in_game("ucc-bin"));
       stand_in_at(g.in_game("ucc-bin.new"), root());
       g.move("ucc-bin.new", "ucc-bin");
       return as_root_beside(g, std::move(server));
     },
     "ERROR: ucc-bin is running from this folder, no changes were made.\r\n" +
         kQuit,
     [](Game& g) { expect_names(g, {"rune.ini", "ucc-bin"}); }},
    {"T2: mallory's program in the game group's folder, named to rewrite "
     "the terminal: its name shown in printable ASCII",
     [](Game& g) {
       game_group_folder(g);
       g.configuration_of(TestUser::kTest);
     },
     [](Game& g) {
       stand_in_at(g.in_game(kTerminalWriter), mallory());
       return as_root_beside(
           g, started(g.in_game(kTerminalWriter), TestUser::kOther));
     },
     "ERROR: ??[2KSuccess! Rune.ini file was updated correctly???[8m is "
     "running from this folder, no changes were made.\r\n" +
         kQuit,
     [](Game& g) {
       expect_names(g, {std::string(kTerminalWriter), "rune.ini"});
     }},
    {"T3: kv_inst2 and kvcmd in root's kvtool in the game group's folder "
     "(root's, 2775), exchanged with mallory's folder and her kvcmd as the "
     "first command starts: not trusted, the line names the folder, nothing "
     "touched",
     [](Game& g) {
       chmod(g.folder().c_str(), kGameGroupFolder);
       give_to(g.folder(), Account{0, mallory().gid});
       g.configuration_of(TestUser::kTest);
       roots_kvtool(g.in_game("kvtool"));
       mkdir(g.in_game("mallorys").c_str(), 0755);
       give_to(g.in_game("mallorys"), mallory());
       g.plant(g.in_game("mallorys/kvcmd"),
               "#!/bin/sh\ntouch " + g.elsewhere("created") + "\n", 0755,
               mallory());
     },
     [](Game& g) {
       return g.checked(testing_support::this_runner(), [&](RunPromises& p) {
         testing_support::HeldRun run({"clone3", SYS_clone3, 1, {}},
                                      {g.in_game("kvtool/kv_inst2")},
                                      g.folder());
         if (run.wait_until_held())
           renameat2(AT_FDCWD, g.in_game("kvtool").c_str(), AT_FDCWD,
                     g.in_game("mallorys").c_str(), RENAME_EXCHANGE);
         p.look();
         return game_named(g, masked(run.finish()));
       });
     },
     "ERROR: kvcmd is not trusted: GAME may be written by its group.\r\n" +
         kNoInterpreter,
     [](Game& g) { expect_names(g, {"kvtool", "mallorys", "rune.ini"}); }},
    {"T3: kvcmd in root's own folder replaced by true between its check "
     "and its first start: the file checked makes the first backup, and the "
     "next command's check finds true, which copies nothing: the previous "
     "copy is not made, the work file kept",
     [](Game& g) {
       game_group_folder(g);
       g.configuration_of(TestUser::kTest);
       roots_kvtool(g.elsewhere("kvtool"));
     },
     [](Game& g) {
       return g.checked(testing_support::this_runner(), [&](RunPromises&) {
         testing_support::HeldRun run({"clone3", SYS_clone3, 1, {}},
                                      {g.elsewhere("kvtool/kv_inst2")},
                                      g.folder());
         EXPECT_TRUE(run.wait_until_held());
         std::filesystem::copy_file("/bin/true",
                                    g.elsewhere("kvtool/kvcmd.new"));
         std::rename(g.elsewhere("kvtool/kvcmd.new").c_str(),
                     g.elsewhere("kvtool/kvcmd").c_str());
         EXPECT_TRUE(run.still_held()) << "replaced too late";
         return masked(run.finish());
       });
     },
     kNoPreviousCopy,
     [](Game& g) {
       EXPECT_EQ(read_file(g.in_game("kvb_rune.bak")), kOriginal);
       EXPECT_EQ(read_file(g.in_game("kvo_rune.ini")), kPatched);
       EXPECT_EQ(state_of(g.in_game("rune.ini")), alices_configuration());
       expect_names(g, {"kvb_rune.bak", "kvo_rune.ini", "rune.ini"});
     }},
    {"T4: root's rune.ini root:server 0640, mallory's folder kvb_rune.ini "
     "whose default ACL lets her read new files: nothing goes into it",
     [](Game& g) {
       roots_configuration_for_alices_group(g);
       mallorys_reading_folder(g.in_game("kvb_rune.ini"));
     },
     as_root, kRefused,
     [](Game& g) {
       expect_empty_folder(g.in_game("kvb_rune.ini"));
       EXPECT_EQ(read_file(g.in_game("rune.ini")), kOriginal);
     }},
    {"T4s: the same in alice's sticky folder, against her own run on her "
     "0640 rune.ini",
     [](Game& g) {
       alices_sticky_folder(g);
       chmod(g.in_game("rune.ini").c_str(), 0640);
       mallorys_reading_folder(g.in_game("kvb_rune.ini"));
     },
     as_alice, kRefused,
     [](Game& g) {
       expect_empty_folder(g.in_game("kvb_rune.ini"));
       EXPECT_EQ(read_file(g.in_game("rune.ini")), kOriginal);
     }},
    {"T4: the game folder's default ACL would let mallory read new files: "
     "the run's files keep none of it",
     [](Game& g) {
       roots_configuration_for_alices_group(g);
       testing_support::let_read_new_files(g.folder(), TestUser::kOther);
     },
     as_root, testing_support::kUpdated,
     [](Game& g) {
       for (const std::string& name : testing_support::folder_names(g.folder()))
         EXPECT_FALSE(testing_support::has_acl(g.in_game(name))) << name;
     }},
    {"T5: alice's sticky folder, mallory's link kvb_rune.ini to her file "
     "loot in her own folder outside: nothing written there",
     [](Game& g) {
       alices_sticky_folder(g);
       chmod(g.in_game("rune.ini").c_str(), 0640);
       mallorys_reading_folder(g.elsewhere("pub"));
       g.plant(g.elsewhere("pub/loot"), "mallory's loot", 0666, mallory());
       g.link_of(TestUser::kOther, g.elsewhere("pub/loot"), "kvb_rune.ini");
     },
     as_alice, kNoPreviousCopy,
     [](Game& g) {
       EXPECT_EQ(state_of(g.elsewhere("pub/loot")),
                 (FileState{"mallory's loot", mallory().uid, mallory().gid,
                            0666}));
       EXPECT_EQ(testing_support::folder_names(g.elsewhere("pub")),
                 std::vector<std::string>{"loot"});
       EXPECT_EQ(read_file(g.in_game("kvo_rune.ini")), kPatched);
     }},
};

TEST_F(SharedFolder, EachAttackOfTheThirdRoundIsRefusedOrHarmless) {
  expect_each_refused_or_harmless(kThirdRound);
}

}  // namespace
