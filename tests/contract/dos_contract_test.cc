// The contract of platform/dos.h, as every backend must keep it: the real
// backend of this build on real files in a folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::DosReply;
using platform::SeekFrom;
using testing_support::file_exists;
using testing_support::folder_names;
using testing_support::make_read_only;
using testing_support::read_file;
using testing_support::write_file;
using Names = std::vector<std::string>;

// The DOS error and extended error of a reply, or "ok".
std::string outcome(const DosReply& reply) {
  // Both codes are shown because the first alone can be ambiguous: a read-only file gives "error
  // 5/5" and a file in use "error 5/32".
  if (reply.ok()) return "ok";
  return "error " + std::to_string(reply.failure.error) + "/" +
         std::to_string(reply.failure.extended);
}

// Gives each test a scratch folder and a backend that takes its relative names from there. The
// helpers check that a call succeeded and pass on its value; tests that expect a refusal call dos
// directly and compare outcome().
class DosContract : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the backend is still there to close the handles, and
  // the files are closed before their folder goes.
  ~DosContract() override {
    for (int handle : handles_) dos->close_handle(handle);
  }

  std::string path(const std::string& name) const { return folder / name; }

  // The handle of a successful open, closed at the end of the test.
  int handle_of(const DosReply& reply) {
    // A failed open is reported, but the test goes on with whatever value the reply holds.
    EXPECT_TRUE(reply.ok()) << outcome(reply);
    handles_.push_back(static_cast<int>(reply.value));
    return static_cast<int>(reply.value);
  }
  int open(const std::string& name, Access access) {
    return handle_of(dos->open_file(name, access));
  }
  // The handle is struck from the list as well, or the destructor would close it a second time, by
  // then perhaps as the number of another file.
  void close(int handle) {
    EXPECT_EQ(outcome(dos->close_handle(handle)), "ok");
    std::erase(handles_, handle);
  }
  // The buffer starts at the full count and is cut to the bytes that arrived, so a short read
  // gives a short string. An empty string means the end of the file or a failure, and the failure
  // has been reported by then.
  std::string read(int handle, std::size_t count) {
    std::string bytes(count, '\0');
    DosReply reply = dos->read_handle(handle, bytes.data(), count);
    EXPECT_TRUE(reply.ok()) << outcome(reply);
    bytes.resize(reply.ok() ? static_cast<std::size_t>(reply.value) : 0);
    return bytes;
  }
  // An empty string is passed on as a write of zero bytes, which cuts the file at its position.
  std::int64_t write(int handle, const std::string& bytes) {
    DosReply reply = dos->write_handle(handle, bytes.data(), bytes.size());
    EXPECT_TRUE(reply.ok()) << outcome(reply);
    return reply.value;
  }

  // The order of these two matters: the backend is made from the folder's path, and it is
  // destroyed before the folder.
  testing_support::ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());

 private:
  std::vector<int> handles_;
};

TEST_F(DosContract, OpenedFilesReadTheirBytesAndThenNothing) {
  write_file(path("rune.ini"), "0123456789");
  for (Access access : {Access::kRead, Access::kReadWrite}) {
    int handle = open("rune.ini", access);
    EXPECT_EQ(read(handle, 4), "0123");
    // Asking for 100 bytes where 6 are left is no error; the count in the reply tells how many
    // came.
    EXPECT_EQ(read(handle, 100), "456789");
    EXPECT_EQ(read(handle, 100), "") << "0 at the physical end";
    close(handle);
  }
}

// The codes tell apart what is missing: 2 when only the last part of the name is not there, 3 when
// a folder on the way to it is not, even if a file stands in its place. Code 5 means that the
// entry exists but does not allow this access.
TEST_F(DosContract, RefusedOpensGiveTheirDosErrors) {
  write_file(path("present.txt"), "p");
  write_file(path("locked.txt"), "l");
  // The mark comes after the bytes, since a read-only file could no longer be written here.
  make_read_only(path("locked.txt"));
  fs::create_directory(path("folder"));
  struct Case {
    const char* what;
    std::string name;
    Access access;
    std::string outcome;
  } cases[] = {
      {"a missing file", "missing.txt", Access::kRead, "error 2/2"},
      {"a file in a missing folder", "nodir\\x.txt", Access::kRead,
       "error 3/3"},
      {"a file used as a folder", "present.txt/x", Access::kRead, "error 3/3"},
      {"a read-only file for writing", "locked.txt", Access::kWrite,
       "error 5/5"},
      {"a read-only file for reading and writing", "locked.txt",
       Access::kReadWrite, "error 5/5"},
      {"a folder for reading", "folder", Access::kRead, "error 5/5"},
      {"a folder for writing", "FOLDER", Access::kWrite, "error 5/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(dos->open_file(c.name, c.access)), c.outcome);
  }
  // A refused open for writing must not have emptied the file.
  EXPECT_EQ(read_file(path("locked.txt")), "l");
}

// A name is in the folder when an entry has it, in any case of its letters.
TEST_F(DosContract, LookUpNameFindsTheEntriesOfTheFolder) {
  // Found and not found are both successes, told apart by the value 1 or 0. Only a missing folder
  // on the way is an error, and its value must still be 0.
  write_file(path("Rune.ini"), "r");
  fs::create_directory(path("folder"));
  struct Case {
    const char* name;
    std::string outcome;
    std::int64_t value;
  } cases[] = {
      {"rune.ini", "ok", 1},   {"FOLDER", "ok", 1},
      {"missing.ini", "ok", 0}, {"nodir\\x.ini", "error 3/3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosReply reply = dos->look_up_name(c.name);
    EXPECT_EQ(outcome(reply), c.outcome);
    EXPECT_EQ(reply.value, c.value);
  }
}

// Longer than any of these tests waits for a folder.
constexpr std::chrono::minutes kForLong{1};

// One program at a time holds a folder, however it is spelled: a second
// waits until the first gives it up. Another folder is free meanwhile.
TEST_F(DosContract, FolderIsHeldByOneAtATime) {
  ASSERT_EQ(outcome(dos->lock_folder(kForLong)), "ok");
  // The added dot spells the same folder differently, so a lock that went by the text of the path
  // would let both in.
  std::unique_ptr<platform::Dos> second = platform::make_dos(folder / ".");
  // Atomic because this thread reads it while the waiter may be writing it.
  std::atomic<bool> taken = false;
  std::thread waiter([&] {
    EXPECT_EQ(outcome(second->lock_folder(kForLong)), "ok");
    taken = true;
  });
  testing_support::ScratchFolder other_folder;
  std::unique_ptr<platform::Dos> other = platform::make_dos(other_folder.path());
  EXPECT_EQ(outcome(other->lock_folder(kForLong)), "ok");
  other->unlock_folder();
  // Gives the waiter time to get in wrongly. Without the pause the next check could pass merely
  // because the thread had not started yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken);
  dos->unlock_folder();
  // The join waits until the second has the folder, so the check after it does not depend on
  // timing.
  waiter.join();
  EXPECT_TRUE(taken);
  second->unlock_folder();
  EXPECT_EQ(outcome(dos->lock_folder(kForLong)), "ok");
  dos->unlock_folder();
}

// A folder that another holds for longer than the wait is in use, and
// stays theirs. The second's tries run on a thread of their own, as a
// program of its own would (a Windows mutex lets its owner in again).
TEST_F(DosContract, FolderHeldAllTheWhileIsInUse) {
  ASSERT_EQ(outcome(dos->lock_folder(kForLong)), "ok");
  std::unique_ptr<platform::Dos> second = platform::make_dos(folder / ".");
  // Joining at once keeps the tries one after another and lets the thread use got by reference.
  // The unlock follows even a refused lock, so a backend must accept it from one that holds
  // nothing.
  auto second_tries = [&](std::chrono::milliseconds wait) {
    std::string got;
    std::thread([&] {
      got = outcome(second->lock_folder(wait));
      second->unlock_folder();
    }).join();
    return got;
  };
  EXPECT_EQ(second_tries(std::chrono::milliseconds(200)), "error 5/32");
  // A wait of zero is a single try. It also shows that the unlock after the refused try before did
  // not release the first holder's lock.
  EXPECT_EQ(second_tries(std::chrono::milliseconds(0)), "error 5/32");
  dos->unlock_folder();
  // A wait of zero must still take a folder that is free.
  EXPECT_EQ(second_tries(std::chrono::milliseconds(0)), "ok");
}

// A backend can be made for a folder that does not exist; locking it is what fails. The error is
// about the path, not about another holder, so no wait could cure it.
TEST_F(DosContract, MissingFolderCannotBeHeld) {
  EXPECT_EQ(
      outcome(platform::make_dos(folder / "missing")->lock_folder(kForLong)),
      "error 3/3");
}

TEST_F(DosContract, ReadOnlyFileOpensForReading) {
  write_file(path("locked.txt"), "l");
  make_read_only(path("locked.txt"));
  EXPECT_EQ(read(open("locked.txt", Access::kRead), 10), "l");
}

// The read-only mark is told of the open file, whoever opened it.
TEST_F(DosContract, ReadOnlyMarkIsToldOfAnOpenFile) {
  write_file(path("locked.txt"), "l");
  write_file(path("open.txt"), "o");
  make_read_only(path("locked.txt"));
  // The opens in these checks stay open until the test ends, so the second open of open.txt
  // happens while the first still holds it.
  EXPECT_TRUE(dos->is_read_only(open("locked.txt", Access::kRead)));
  EXPECT_FALSE(dos->is_read_only(open("open.txt", Access::kRead)));
  EXPECT_FALSE(dos->is_read_only(open("open.txt", Access::kReadWrite)));
}

// A running program may not be written: its file is in use.
TEST_F(DosContract, RunningProgramOpenedForWritingIsASharingViolation) {
  const std::string program = KV_UNIT_TESTS_PATH;
  // The same pair of codes as for a folder held by another: 5 as the plain error, with 32 as the
  // extended one that tells a file in use from one that is forbidden.
  EXPECT_EQ(outcome(dos->open_file(program, Access::kWrite)), "error 5/32");
  EXPECT_EQ(outcome(dos->open_file(program, Access::kReadWrite)),
            "error 5/32");
}

// Each part of a path is matched without regard to case, folders included, and either slash
// separates the parts. The last name also goes through "." and "..", which must be resolved before
// rune.ini is looked for.
TEST_F(DosContract, NamesAreFoundWithoutRegardToCase) {
  write_file(path("Rune.ini"), "settings");
  fs::create_directory(path("System"));
  write_file(path("System/Kvo_Rune.Ini"), "work");
  EXPECT_EQ(read(open("RUNE.INI", Access::kRead), 100), "settings");
  EXPECT_EQ(read(open("rune.INI", Access::kRead), 100), "settings");
  EXPECT_EQ(read(open("system\\KVO_RUNE.INI", Access::kRead), 100), "work");
  EXPECT_EQ(read(open("SYSTEM/kvo_rune.ini", Access::kRead), 100), "work");
  EXPECT_EQ(read(open(".\\System\\..\\rune.ini", Access::kRead), 100),
            "settings");
}

TEST_F(DosContract, NameFromTheRootNamesTheSameFile) {
  write_file(path("rune.ini"), "settings");
  // Named first: GCC 12 warns falsely (-Wrestrict) when a temporary string
  // follows a literal in a sum.
  const std::string folder_name = dos->current_directory();
  // current_directory() gives the path without a drive and without its leading backslash, so the
  // root has to be put in front to make a full name.
  const std::string from_root = "\\" + folder_name + "\\rune.ini";
  EXPECT_EQ(read(open(from_root, Access::kRead), 100), "settings");
}

// The reply holds a handle that is already open for writing. Lookups disregard case, but a new
// entry keeps the letters it was given, which the listing of the folder shows.
TEST_F(DosContract, CreateNewMakesAnEmptyFileUnderTheNameAsWritten) {
  int created = handle_of(dos->create_new_file("KvB_Rune.Bak"));
  EXPECT_EQ(write(created, "new"), 3) << "open for writing";
  close(created);
  EXPECT_EQ(folder_names(folder.path()), (Names{"KvB_Rune.Bak"}));
  EXPECT_EQ(read_file(path("KvB_Rune.Bak")), "new");
  EXPECT_EQ(outcome(dos->create_new_file("nodir\\x")), "error 3/3");
}

// The name differs from the existing file's only in case and must still count as taken. On a file
// system that tells cases apart, a plain exclusive create would make a second file beside the
// first, which is why the folder is listed too.
TEST_F(DosContract, CreateNewLeavesAFileThatIsThereAsItIs) {
  write_file(path("kvb_rune.bak"), "first backup");
  EXPECT_EQ(outcome(dos->create_new_file("KVB_RUNE.BAK")), "error 80/80");
  EXPECT_EQ(folder_names(folder.path()), (Names{"kvb_rune.bak"}));
  EXPECT_EQ(read_file(path("kvb_rune.bak")), "first backup");
}

// A flush is asked of a copy that a command made: it changes no byte.
TEST_F(DosContract, FlushLeavesTheFileAsItIs) {
  write_file(path("Rune.ini"), "installed");
  // Asked for under another case, so the flush has to find the file as an open does, without
  // making a second one.
  EXPECT_TRUE(dos->flush_file("RUNE.INI"));
  EXPECT_EQ(read_file(path("Rune.ini")), "installed");
  EXPECT_EQ(folder_names(folder.path()), (Names{"Rune.ini"}));
}

// A file that the test made, with one name, is one that the program could
// have made.
TEST_F(DosContract, FileOfTheRunnersWithOneNameIsOwn) {
  write_file(path("kvo_rune.ini"), "work");
  EXPECT_EQ(dos->is_own_file(open("kvo_rune.ini", Access::kRead)).value, 1);
}

// DOS takes a write of zero bytes as an order to end the file at the file pointer. Here the
// pointer is at 4, so the ten bytes shrink to "0123"; the pointer stays there, and the next write
// makes "0123ab".
TEST_F(DosContract, WriteOfNothingCutsTheFileAtItsPosition) {
  write_file(path("w.txt"), "0123456789");
  int handle = open("w.txt", Access::kWrite);
  EXPECT_EQ(dos->move_file_pointer(handle, 4, SeekFrom::kStart).value, 4);
  EXPECT_EQ(write(handle, ""), 0);
  EXPECT_EQ(write(handle, "ab"), 2);
  close(handle);
  EXPECT_EQ(read_file(path("w.txt")), "0123ab");
}

// The replies give the new position counted from the start, whatever the move was counted from. 3
// and then 2 further is 5; reading one byte there gives "5". From the end, at 10, a move of -4
// leads to 6, with four bytes left to read.
TEST_F(DosContract, FilePointerMovesFromStartCurrentAndEnd) {
  write_file(path("f.txt"), "0123456789");
  int handle = open("f.txt", Access::kRead);
  EXPECT_EQ(dos->move_file_pointer(handle, 3, SeekFrom::kStart).value, 3);
  EXPECT_EQ(dos->move_file_pointer(handle, 2, SeekFrom::kCurrent).value, 5);
  EXPECT_EQ(read(handle, 1), "5");
  EXPECT_EQ(dos->move_file_pointer(handle, 0, SeekFrom::kEnd).value, 10);
  EXPECT_EQ(dos->move_file_pointer(handle, -4, SeekFrom::kEnd).value, 6);
  EXPECT_EQ(read(handle, 100), "6789");
}

TEST_F(DosContract, FileIsNoCharacterDevice) {
  write_file(path("f.txt"), "f");
  DosReply info = dos->device_info(open("f.txt", Access::kRead));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value & platform::kDeviceIsCharacterDevice, 0);
  EXPECT_FALSE(platform::is_console(info));
}

TEST_F(DosContract, LookBeforeCommandLetsAFileOrNothingPass) {
  write_file(path("rune.ini"), "settings");
  EXPECT_EQ(outcome(dos->look_before_command("rune.ini")), "ok");
  // This name is not in the folder, and its absence is no reason to hold a command back.
  EXPECT_EQ(outcome(dos->look_before_command("kvb_rune.ini")), "ok");
}

// The command is handed over as it is, without the "/C " and the length byte of a DOS tail. Its
// file names are relative, so they lead to the right files only if the interpreter runs in the
// backend's folder.
TEST_F(DosContract, InterpreterCarriesOutTheCommandLineInTheCurrentDirectory) {
  write_file(path("rune.ini"), "settings");
  const std::string interpreter = dos->default_interpreter().path;
  EXPECT_EQ(outcome(dos->run_interpreter(
                interpreter, "copy rune.ini kvb_rune.bak > nul")),
            "ok");
  EXPECT_EQ(read_file(path("kvb_rune.bak")), "settings");
  EXPECT_EQ(outcome(dos->run_interpreter(interpreter, "del kvb_rune.bak")),
            "ok");
  EXPECT_FALSE(file_exists(path("kvb_rune.bak")));
  EXPECT_EQ(outcome(dos->run_interpreter(interpreter, "")), "ok")
      << "an empty command line";
  EXPECT_EQ(outcome(dos->run_interpreter(interpreter, "del missing.ini")), "ok")
      << "the command's own failure goes unnoticed";
  // Redirecting to nul must discard the output; a file of that name in the folder would show up
  // here.
  EXPECT_EQ(folder_names(folder.path()), (Names{"rune.ini"}));
}

// These are failures to start the interpreter, unlike a command that fails inside it. The codes
// follow those of an open: 2 for a missing file or an empty name, 3 for a missing folder, 5 for a
// folder where a program should be.
TEST_F(DosContract, InterpreterThatCannotStartGivesItsDosError) {
  fs::create_directory(path("folder"));
  EXPECT_EQ(outcome(dos->run_interpreter(path("missing"), "del x")),
            "error 2/2");
  EXPECT_EQ(outcome(dos->run_interpreter("", "del x")), "error 2/2");
  EXPECT_EQ(outcome(dos->run_interpreter(path("nodir/x"), "del x")),
            "error 3/3");
  EXPECT_EQ(outcome(dos->run_interpreter(path("folder"), "del x")),
            "error 5/5");
}

TEST_F(DosContract, EnvironmentHoldsTheVariablesOfTheProcess) {
  const char* path_value = std::getenv("PATH");
  // An assertion that ends the test, because adding a null pointer to a string below would be
  // undefined.
  ASSERT_NE(path_value, nullptr);
  std::vector<std::string> strings = dos->environment();
  EXPECT_NE(std::find(strings.begin(), strings.end(),
                      std::string("PATH=") + path_value),
            strings.end());
}

TEST_F(DosContract, DosFivePointZero) {
  EXPECT_EQ(dos->version().major, 5);
  EXPECT_EQ(dos->version().minor, 0);
}

TEST_F(DosContract, LongestNameHoldsAtLeastWhatDosAllows) {
  EXPECT_GE(dos->max_path_length(), 129u);
  // Drives are counted from 0 for A, so 25 is Z.
  EXPECT_LE(dos->current_drive(), 25);
  EXPECT_GE(dos->current_drive(), 0);
}

TEST_F(DosContract, BreakCheckingIsWhatWasLastSet) {
  // The setting found at the start is put back at the end, in case it outlives this backend.
  const bool earlier = dos->break_checking();
  dos->set_break_checking(false);
  EXPECT_FALSE(dos->break_checking());
  dos->set_break_checking(true);
  EXPECT_TRUE(dos->break_checking());
  dos->set_break_checking(earlier);
}

// Trapping returns the handling that was in force before it. The first call therefore gives the
// user's and the second the one that the first had set. Each restore is checked by trapping again
// and comparing what comes back, which changes the handling once more; hence the last restore.
TEST_F(DosContract, FailureHandlingComesBackAsItWas) {
  const platform::FailureHandling users = dos->trap_device_failures();
  const platform::FailureHandling programs = dos->trap_device_failures();
  dos->restore_failure_handling(users);
  EXPECT_EQ(dos->trap_device_failures(), users);
  dos->restore_failure_handling(programs);
  EXPECT_EQ(dos->trap_device_failures(), programs);
  dos->restore_failure_handling(users);
}

TEST_F(DosContract, LoadSegmentStaysTheSame) {
  EXPECT_EQ(dos->load_segment(), dos->load_segment());
  // Another backend, made without a folder, must report the same segment, so the value may not
  // depend on the object.
  EXPECT_EQ(platform::make_dos()->load_segment(), dos->load_segment());
}

}  // namespace
