// What only the POSIX backend shows: a full device, the signals behind
// Ctrl-Break checking and the device-failure handling, the configuration's
// identity, and the bundled interpreter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/string_memory.h"
#include "host/text_files.h"
#include "tests/support/double_stack.h"
#include "tests/support/files.h"
#include "tests/support/in_process_program.h"
#include "tests/support/program_process.h"
#include "tests/support/run_errors.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace {

using testing_support::Call;
using testing_support::close_every_file;
using testing_support::error_of;
using testing_support::read_file;
using testing_support::ScratchFolder;

const std::string CRLF = "\r\n";

// Text line files in a folder that is a file system of its own, filled up
// but for the empty "full.txt", so that every write finds the disk full.
// Mounting one needs root; elsewhere the tests are skipped.
class TextFilesOnAFullDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=16k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
    testing_support::write_file(folder / "full.txt", "");
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  ~TextFilesOnAFullDevice() override {
    close_every_file(files);
    if (mounted_) umount2(folder.path().c_str(), MNT_DETACH);
  }
  int closes() const { return stack.faults.calls(Call::kClose); }

  ScratchFolder folder;
  testing_support::DoubleStack<> stack{folder.path()};
  host::StringMemory strings;
  host::TextFiles files{stack.dos, strings};

 private:
  bool mounted_ = false;
};

TEST_F(TextFilesOnAFullDevice, FullDiskAtCloseIsError61AndFreesTheNumber) {
  files.open_for_writing("full.txt", 3);
  files.write_line(3, "A");
  int closes_before = closes();
  EXPECT_EQ(error_of([&] { files.close_file(3); }), 61);
  EXPECT_EQ(closes() - closes_before, 1) << "the file was closed";
  files.close_all_files();
  EXPECT_EQ(closes() - closes_before, 1) << "and is not closed again";
  files.open_read_write("full.txt", 3);
  EXPECT_EQ(files.file_length(3), 0) << "no byte found room";
}

TEST_F(TextFilesOnAFullDevice, FullDiskWhileWritingLinesIsError61) {
  files.open_for_writing("full.txt", 3);
  int error = 0;
  int lines = 0;
  while (!error && lines < 100) {
    error = error_of([&] { files.write_line(3, std::string(98, 'f')); });
    ++lines;
  }
  EXPECT_EQ(error, 61);
  EXPECT_EQ(lines, 6) << "the 513th byte sends the first block";
  EXPECT_EQ(error_of([&] { files.write_line(3, "x"); }), 52)
      << "the number is free";
  int closes_before = closes();
  files.close_all_files();
  EXPECT_EQ(closes(), closes_before);
  files.open_read_write("full.txt", 3);
}

TEST_F(TextFilesOnAFullDevice, FullDiskInFileLengthIsError61) {
  files.open_for_writing("full.txt", 3);
  files.write_line(3, "A");
  EXPECT_EQ(error_of([&] { files.file_length(3); }), 61);
  EXPECT_EQ(error_of([&] { files.file_length(3); }), 52);
}

TEST_F(TextFilesOnAFullDevice, FullDiskWithNothingWrittenIsNoError) {
  files.open_for_writing("full.txt", 3);
  EXPECT_EQ(error_of([&] { files.close_file(3); }), 0);
}

bool is_ignored(int signal_number) {
  struct sigaction action;
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_IGN;
}

// A cut where the file already ends leaves the file alone, so that ext4,
// which takes a file cut to nothing for one being replaced, does not write
// the whole new work file out while it is closed. Its time of last change
// shows that it was not cut; a cut before its end still cuts.
TEST(PosixFiles, CutWhereTheFileEndsLeavesTheFileAlone) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t position;
    std::string left;
    bool changed;
  };
  const Case cases[] = {
      {"an empty file", "", 0, "", false},
      {"at the end", "0123", 4, "0123", false},
      {"before the end", "0123", 1, "0", true},
  };
  ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = folder / "w.txt";
    testing_support::write_file(file, c.bytes);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    usleep(20000);  // past the file system clock's tick
    int handle = static_cast<int>(
        dos->open_file("w.txt", platform::Access::kWrite).value);
    dos->move_file_pointer(handle, c.position, platform::SeekFrom::kStart);
    EXPECT_TRUE(dos->write_handle(handle, nullptr, 0).ok());
    dos->close_handle(handle);
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(read_file(file), c.left);
    EXPECT_EQ(after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                  after.st_mtim.tv_sec != before.st_mtim.tv_sec,
              c.changed);
  }
}

// Ctrl-Break checking (SIGINT) and the handling of a closed output pipe
// (SIGPIPE) are as the user had them once the run is over, whatever they
// were.
TEST(PosixRun, SignalsArePutBackAtTheEnd) {
  for (bool user_ignores : {false, true}) {
    SCOPED_TRACE(user_ignores ? "user ignores the signals" : "defaults");
    testing_support::InProcessProgram program;
    testing_support::write_file(program.folder / "rune.ini",
                                "[Engine.GameEngine]\r\nA=1\r\n\r\n");
    signal(SIGINT, user_ignores ? SIG_IGN : SIG_DFL);
    signal(SIGPIPE, user_ignores ? SIG_IGN : SIG_DFL);
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(is_ignored(SIGINT), user_ignores);
    EXPECT_EQ(is_ignored(SIGPIPE), user_ignores);
  }
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
}

// The DOS error of opening the name for reading; 0 when it opens.
int error_opening(platform::Dos& dos, const char* name) {
  platform::DosReply reply = dos.open_file(name, platform::Access::kRead);
  if (reply.ok()) dos.close_handle(static_cast<int>(reply.value));
  return reply.failure.error;
}

// The configuration is the file that was looked at, under any spelling of
// its name: another one swapped in, or none where one stood, is refused;
// once it was replaced on purpose, a file of the runner's stands for it.
TEST(PosixConfiguration, IsTheFileThatWasLookedAt) {
  ScratchFolder folder;
  testing_support::write_file(folder / "rune.ini", "looked at");
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  ASSERT_TRUE(dos->own_new_files_like("rune.ini").ok());
  EXPECT_EQ(error_opening(*dos, "RUNE.INI"), 0);
  std::filesystem::rename(folder / "rune.ini", folder / "aside.ini");
  testing_support::write_file(folder / "rune.ini", "swapped in");
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 5);
  EXPECT_EQ(error_opening(*dos, "aside.ini"), 0) << "another name";
  std::filesystem::remove(folder / "rune.ini");
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 5);
  dos->named_file_replaced();
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 2);
  testing_support::write_file(folder / "rune.ini", "installed");
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 0);
}

TEST(PosixConfiguration, NoneWhereNoneStood) {
  ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  ASSERT_TRUE(dos->own_new_files_like("rune.ini").ok());
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 2);
  testing_support::write_file(folder / "Rune.ini", "planted");
  EXPECT_EQ(error_opening(*dos, "rune.ini"), 5);
}

// A file passes for one of the program's own by the rules by which one is
// written in place, judged on the open file: one name, the runner's, no
// more open than the configuration; its read-only mark does not count.
TEST(PosixOwnFiles, AreTheFilesThatWouldBeWrittenInPlace) {
  ScratchFolder folder;
  testing_support::write_file(folder / "rune.ini", "configuration");
  chmod((folder / "rune.ini").c_str(), 0640);
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  ASSERT_TRUE(dos->own_new_files_like("rune.ini").ok());
  struct Case {
    const char* what;
    mode_t mode;
    bool second_name;
    bool own;
  } cases[] = {
      {"the owner's alone", 0600, false, true},
      {"as open as rune.ini", 0640, false, true},
      {"read-only", 0400, false, true},
      {"more open than rune.ini", 0644, false, false},
      {"a second name", 0600, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "kvo_rune.ini";
    testing_support::write_file(path, "work");
    chmod(path.c_str(), c.mode);
    if (c.second_name) link(path.c_str(), (folder / "other").c_str());
    platform::DosReply opened = dos->open_file("kvo_rune.ini", platform::Access::kRead);
    ASSERT_TRUE(opened.ok());
    platform::DosReply own = dos->is_own_file(static_cast<int>(opened.value));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value, c.own ? 1 : 0);
    dos->close_handle(static_cast<int>(opened.value));
    std::filesystem::remove(path);
    std::filesystem::remove(folder / "other");
  }
}

// A link that leads nowhere is an entry of the folder all the same; two
// spellings of a name on a case-sensitive file system make it ambiguous.
TEST(PosixLookUp, LinkToNothingIsThereAndTwoSpellingsAreRefused) {
  ScratchFolder folder;
  std::filesystem::create_symlink("nowhere", folder / "rune.ini");
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  platform::DosReply found = dos->look_up_name("RUNE.INI");
  EXPECT_TRUE(found.ok());
  EXPECT_EQ(found.value, 1);
  testing_support::write_file(folder / "Rune.ini", "second");
  EXPECT_EQ(dos->look_up_name("rune.ini").failure.error, 5);
}

// The file that is to replace the configuration gets its bits, its owner
// still reading and writing it; where none was looked at, nothing changes.
TEST(PosixConfiguration, ItsBitsGoToTheFileThatIsToReplaceIt) {
  struct Case {
    const char* what;
    std::optional<mode_t> configuration;  // none: missing
    mode_t mode_after;
  } cases[] = {
      {"readable to all", 0644, 0644},
      {"its group shut out", 0604, 0604},
      {"read-only", 0444, 0644},
      {"private", 0600, 0600},
      {"none", std::nullopt, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    if (c.configuration) {
      testing_support::write_file(folder / "rune.ini", "configuration");
      chmod((folder / "rune.ini").c_str(), *c.configuration);
    }
    testing_support::write_file(folder / "kvo_rune.ini", "patched");
    chmod((folder / "kvo_rune.ini").c_str(), 0600);
    std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
    ASSERT_TRUE(dos->own_new_files_like("rune.ini").ok());
    EXPECT_TRUE(dos->give_named_files_mode("kvo_rune.ini").ok());
    struct stat info {};
    ASSERT_EQ(stat((folder / "kvo_rune.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode_after);
  }
}

// A folder whose default ACL lets another user (here nobody, 65534) read
// every new file: the file that the program makes keeps none of it, so its
// mode alone says who may read it.
TEST(PosixNewFiles, KeepNoEntryOfTheFoldersDefaultAcl) {
  ScratchFolder folder;
  ASSERT_EQ(testing_support::run_program(
                {"/usr/bin/setfacl", "-d", "-m", "u:65534:r", folder.path()},
                "/")
                .exit_code,
            0);
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  platform::DosReply created = dos->create_new_file("new.txt");
  ASSERT_TRUE(created.ok());
  dos->close_handle(static_cast<int>(created.value));
  EXPECT_FALSE(testing_support::has_acl(folder / "new.txt"));
  struct stat info {};
  ASSERT_EQ(stat((folder / "new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(PosixRun, DefaultInterpreterIsTheBundledOneBesideTheProgram) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  std::string program(self, static_cast<std::size_t>(length));
  std::string beside = program.substr(0, program.rfind('/') + 1) + "kvcmd";
  EXPECT_EQ(platform::make_dos()->default_interpreter().path, beside);
}

}  // namespace
