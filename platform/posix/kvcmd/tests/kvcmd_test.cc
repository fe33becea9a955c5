// kvcmd run as a real process in a fresh folder: its output, its exit code
// and the files it leaves.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::ScratchFolder;
using Names = std::vector<std::string>;

// The expected messages are written out in full, CR LF included, instead of being taken from
// output.h, so that a changed wording or line end there makes these tests fail.
const std::string kCopied = "        1 file(s) copied.\r\n";
const std::string kNotCopied = "        0 file(s) copied.\r\n";
const std::string kSyntaxError = "The syntax of the command is incorrect.\r\n";
const std::string kBadCommand = "Bad command or file name\r\n";
const std::string kAccessDenied = "Access denied\r\n";
const std::string kPathNotFound =
    "The system cannot find the path specified.\r\n";
const std::string kOntoItself = "File cannot be copied onto itself\r\n";
const std::string kDiskFull = "Insufficient disk space\r\n";

// Every byte value, CR LF pairs and Ctrl-Z among them, and more than one
// read buffer of them.
std::string binary_bytes() {
  // 400 rounds of 256 bytes are 102400, and the tail adds 5, so a read buffer of 64 KiB is filled
  // once and then used in part: 65536 bytes and 36869. Each round starts one value further on. The
  // tail is needed for the CR LF pairs, because in the rounds a CR is followed by a higher byte,
  // not by LF.
  std::string bytes;
  for (int round = 0; round < 400; ++round)
    for (int value = 0; value < 256; ++value)
      bytes += char((value + round) & 0xff);
  return bytes + "\r\n\x1a\r\n";
}

// GoogleTest makes a new object of this class for each test, so no files pass from one test to the
// next. The cases that a test runs in a loop do share one folder, which is why many loops remove
// what a round has made before the next begins.
class KvcmdTest : public ::testing::Test {
 protected:
  // The modes that kvcmd gives new files depend on the umask it inherits from this process. A
  // fixed 022 makes them the same for whoever runs the tests: a source of 0666 gives a copy of
  // 0644.
  void SetUp() override { saved_umask_ = umask(022); }

  void TearDown() override {
    // The mounts go while folder_ still exists, since members are destroyed after TearDown and a
    // folder that something is mounted on cannot be removed. MNT_DETACH takes the mount out of the
    // tree even when it is still in use.
    for (const std::string& mount_point : mounts_)
      umount2(mount_point.c_str(), MNT_DETACH);
    umask(saved_umask_);
  }

  std::string path(const std::string& name) const { return folder_ / name; }

  ProgramRun kvcmd(const Names& arguments) {
    Names words = {KVCMD_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return testing_support::run_program(words, folder_.path());
  }

  ProgramRun cmd(const std::string& line) { return kvcmd({"/C", line}); }

  void write(const std::string& name, const std::string& bytes,
             mode_t mode = 0644) {
    testing_support::write_file(path(name), bytes);
    // The mode is set after the bytes are in, so a read-only file can be written first and the
    // umask takes nothing from the bits. A failed ASSERT_EQ leaves only this helper: the calling
    // test goes on, though it counts as failed.
    ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
  }

  std::string read(const std::string& name) const {
    return testing_support::read_file(path(name));
  }

  mode_t mode_of(const std::string& name) const {
    struct stat info {};
    stat(path(name).c_str(), &info);
    // The mask 07777 keeps the setuid, setgid and sticky bits beside the permissions, so that a
    // copy which kept one of them would not pass for a plain 0644.
    return info.st_mode & 07777;
  }

  Names listing(const std::string& subfolder = "") const {
    return testing_support::folder_names(path(subfolder));
  }

  void make_folder(const std::string& name) {
    ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
  }

  // A filesystem of 64 KiB at the folder of that name; false when this
  // process may not mount one.
  bool mount_tiny_filesystem(const std::string& name) {
    if (mkdir(path(name).c_str(), 0755) != 0) return false;
    if (mount("tmpfs", path(name).c_str(), "tmpfs", 0, "size=64k") != 0)
      return false;
    mounts_.push_back(path(name));
    return true;
  }

 private:
  testing_support::ScratchFolder folder_;
  std::vector<std::string> mounts_;
  mode_t saved_umask_ = 0;
};

using KvcmdCopy = KvcmdTest;
using KvcmdDelete = KvcmdTest;
using KvcmdRedirect = KvcmdTest;
using KvcmdCaseBlind = KvcmdTest;
using KvcmdFailure = KvcmdTest;
using KvcmdArguments = KvcmdTest;
using KvcmdSafety = KvcmdTest;
using KvcmdWithoutDevices = KvcmdTest;

TEST_F(KvcmdCopy, CopiesToNewFileByteForByte) {
  write("rune.ini", binary_bytes());

  ProgramRun run = cmd("copy rune.ini kvb_rune.bak");

  EXPECT_EQ(run.output, kCopied);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read("kvb_rune.bak"), binary_bytes());
  EXPECT_EQ(read("rune.ini"), binary_bytes());
  EXPECT_EQ(listing(), (Names{"kvb_rune.bak", "rune.ini"}));
}

TEST_F(KvcmdCopy, CopiesAnEmptyFile) {
  write("empty.ini", "");

  ProgramRun run = cmd("copy empty.ini copy.ini");

  EXPECT_EQ(run.output, kCopied);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read("copy.ini"), "");
}

// A new file is no more readable than its source, as cp makes it.
TEST_F(KvcmdCopy, NewFileGetsTheSourcesModeUnderTheUmask) {
  struct Case {
    mode_t source;
    mode_t umask;
    mode_t mode;
  };
  // With no target to replace, copy_mode starts from the source's bits less the umask: 0666 under
  // 022 gives 0644 and 0644 under 077 gives 0600, while 0640 under 022 loses nothing, as its group
  // has no write bit.
  for (Case c : {Case{0666, 0, 0666}, Case{0666, 022, 0644},
                 Case{0640, 022, 0640}, Case{0600, 0, 0600},
                 Case{0644, 077, 0600}}) {
    SCOPED_TRACE(std::to_string(c.source) + " under " + std::to_string(c.umask));
    write("source", "bytes", c.source);
    umask(c.umask);
    ProgramRun run = cmd("copy source target");
    umask(022);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(mode_of("target"), c.mode);
    fs::remove(path("source"));
    // A target left in place would be replaced in the next round and lend its own bits to the
    // copy.
    fs::remove(path("target"));
  }
}

// The replaced file's bits, cut to the source's (0644 here), and never a
// setuid, setgid or sticky bit.
TEST_F(KvcmdCopy, ReplacesExistingTargetAndKeepsItsModeWithinTheSources) {
  struct Case {
    std::string old_bytes;
    mode_t mode;
    mode_t copy_mode;
  };
  // The old bits are cut by the source's 0644: 0755 loses its execute bits and 07666 the write
  // bits of group and others, while 0600 and 0640 lie within it already. The third old file is
  // longer than the 102405 new bytes, so a copy written over it in place without cutting it would
  // leave a tail.
  for (const Case& c :
       {Case{"", 0600, 0600}, Case{"a", 0640, 0640},
        Case{std::string(200000, 'o') + "\r\nold longer file", 0755, 0644},
        Case{"b", 07666, 0644}}) {
    SCOPED_TRACE(c.mode);
    write("kvo_rune.ini", binary_bytes());
    write("rune.ini", c.old_bytes, c.mode);

    ProgramRun run = cmd("copy kvo_rune.ini rune.ini");

    EXPECT_EQ(run.output, kCopied);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read("rune.ini"), binary_bytes());
    EXPECT_EQ(mode_of("rune.ini"), c.copy_mode);
    EXPECT_EQ(listing(), (Names{"kvo_rune.ini", "rune.ini"}));
  }
}

TEST_F(KvcmdCopy, CommandWordInAnyCase) {
  write("rune.ini", "[Engine]\r\n");
  for (std::string word : {"copy", "COPY", "Copy", "cOpY"}) {
    SCOPED_TRACE(word);
    ProgramRun run = cmd(word + " rune.ini new.ini");
    EXPECT_EQ(run.output, kCopied);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read("new.ini"), "[Engine]\r\n");
    fs::remove(path("new.ini"));
  }
}

TEST_F(KvcmdCopy, BlanksAndTabsSeparateWords) {
  write("rune.ini", "x");

  ProgramRun run = cmd(" \tcopy\t\trune.ini   new.ini \t");

  EXPECT_EQ(run.output, kCopied);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read("new.ini"), "x");
}

// Whoever made the folder would have chosen the copy's neighbours and the
// rights that it inherits there.
TEST_F(KvcmdCopy, TargetFolderIsRefusedAndNothingGoesIntoIt) {
  write("rune.ini", "bytes");
  make_folder("Backup");

  // The lookup finds Backup for backup. Were the case to count, nothing would stand at the name
  // and the copy would create a file called backup beside the folder.
  ProgramRun run = cmd("copy rune.ini backup");

  EXPECT_EQ(run.output, kAccessDenied + kNotCopied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(listing("Backup"), Names{});
}

TEST_F(KvcmdCopy, ReadOnlyTargetIsRefusedAndKept) {
  // None of these modes lets the owner write. A rename needs write permission on the folder, not
  // on the file it replaces, so it is the check in refusal_of that keeps such a target, for root
  // as for others.
  for (mode_t mode : {0444, 0400, 0555}) {
    SCOPED_TRACE(mode);
    write("kvo_rune.ini", "new bytes");
    write("rune.ini", "old bytes", mode);

    ProgramRun run = cmd("copy kvo_rune.ini rune.ini");

    EXPECT_EQ(run.output, kAccessDenied + kNotCopied);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read("rune.ini"), "old bytes");
    EXPECT_EQ(mode_of("rune.ini"), mode);
    EXPECT_EQ(listing(), (Names{"kvo_rune.ini", "rune.ini"}));
    fs::remove(path("rune.ini"));
  }
}

// A source longer than DOS knows, however sparse, would fill the disk: it
// is refused before a byte is copied, and the target stays.
TEST_F(KvcmdCopy, SourceLongerThanDosKnowsIsRefused) {
  write("rune.ini", "");
  // The file is 2 GiB long but takes up next to no room. The shift is done in uintmax_t because in
  // an int 1 << 31 is negative and would turn into an enormous size.
  fs::resize_file(path("rune.ini"), std::uintmax_t{1} << 31);
  write("kvb_rune.bak", "kept");

  ProgramRun run = cmd("copy rune.ini kvb_rune.bak");

  EXPECT_EQ(run.output, kAccessDenied + kNotCopied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(read("kvb_rune.bak"), "kept");
  EXPECT_EQ(listing(), (Names{"kvb_rune.bak", "rune.ini"}));
}

TEST_F(KvcmdCopy, FolderSourceIsRefused) {
  make_folder("System");

  ProgramRun run = cmd("copy system rune.ini");

  EXPECT_EQ(run.output, kAccessDenied + kNotCopied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(listing(), (Names{"System"}));
}

TEST_F(KvcmdCopy, FullDiskLeavesTargetIntact) {
  if (!mount_tiny_filesystem("small"))
    GTEST_SKIP() << "cannot mount a tmpfs here";
  write("big.bin", std::string(1 << 20, 'b'));
  write("small/RUNE.INI", "old contents\r\n");

  // 1 MiB cannot fit into 64 KiB, so the write to the new file fails and the rename is never
  // reached. replace_with_copy then unlinks the new file, which leaves the old target untouched in
  // one run and no new.ini in the other.
  ProgramRun replacing = cmd("copy big.bin small\\rune.ini");
  ProgramRun creating = cmd("copy big.bin small\\new.ini");

  EXPECT_EQ(replacing.output, kDiskFull + kNotCopied);
  EXPECT_EQ(replacing.exit_code, 1);
  EXPECT_EQ(creating.output, kDiskFull + kNotCopied);
  EXPECT_EQ(creating.exit_code, 1);
  EXPECT_EQ(read("small/RUNE.INI"), "old contents\r\n");
  EXPECT_EQ(listing("small"), (Names{"RUNE.INI"}));
}

TEST_F(KvcmdDelete, DelAndEraseInAnyCase) {
  for (std::string word : {"del", "DEL", "Del", "erase", "ERASE", "eRaSe"}) {
    SCOPED_TRACE(word);
    write("kvo_rune.ini", "x");
    write("keep.ini", "y");

    ProgramRun run = cmd(word + " kvo_rune.ini");

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(listing(), (Names{"keep.ini"}));
  }
}

TEST_F(KvcmdDelete, ReadOnlyFileIsKept) {
  for (mode_t mode : {0444, 0400, 0555}) {
    SCOPED_TRACE(mode);
    write("rune.ini", "bytes", mode);

    ProgramRun run = cmd("del rune.ini");

    EXPECT_EQ(run.output, kAccessDenied);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read("rune.ini"), "bytes");
    EXPECT_EQ(mode_of("rune.ini"), mode);
  }
}

// A link is deleted itself, never what it points to; a link on the way
// to the name is not followed.
TEST_F(KvcmdDelete, LinksAreNotFollowed) {
  make_folder("elsewhere");
  write("elsewhere/kvo_rune.ini", "kept");
  ASSERT_EQ(symlink("elsewhere/kvo_rune.ini", path("kvo_rune.ini").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", path("linked").c_str()), 0);

  ProgramRun through_folder = cmd("del linked\\kvo_rune.ini");
  ProgramRun link = cmd("del kvo_rune.ini");

  EXPECT_EQ(through_folder.output, kAccessDenied);
  EXPECT_EQ(through_folder.exit_code, 1);
  EXPECT_EQ(link.output, "");
  EXPECT_EQ(link.exit_code, 0);
  EXPECT_EQ(listing(), (Names{"elsewhere", "linked"}));
  EXPECT_EQ(read("elsewhere/kvo_rune.ini"), "kept");
}

TEST_F(KvcmdDelete, FolderIsKept) {
  make_folder("System");

  // delete_command does not look for folders itself: unlinkat without AT_REMOVEDIR fails on one,
  // and reason turns that errno into the refusal.
  ProgramRun run = cmd("del system");

  EXPECT_EQ(run.output, kAccessDenied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(listing(), (Names{"System"}));
}

TEST_F(KvcmdRedirect, OutputGoesToFile) {
  struct Case {
    std::string line;
    std::string file_on_disk;
    std::optional<std::string> before;
    std::string after;
  };
  const std::string earlier = "earlier line\r\n";
  // The third field is the file's content ahead of the run, none when it does not exist. After 102
  // old bytes, > must leave just the 27 of the message, where >> keeps what was there; either
  // creates a missing file. A typed OUT.txt lands in the Out.TXT on disk. Of two redirections the
  // last one counts, and first.txt is not even created.
  for (const Case& c : {
           Case{"copy a b > out.txt", "out.txt", std::nullopt, kCopied},
           Case{"copy a b >out.txt", "out.txt", std::nullopt, kCopied},
           Case{"copy a b>out.txt", "out.txt", std::nullopt, kCopied},
           Case{"> out.txt copy a b", "out.txt", std::nullopt, kCopied},
           Case{"copy a b > out.txt", "out.txt",
                std::string(100, 'x') + "\r\n", kCopied},
           Case{"copy a b > OUT.txt", "Out.TXT", earlier, kCopied},
           Case{"copy a b >> log.txt", "log.txt", earlier, earlier + kCopied},
           Case{"copy a b>>log.txt", "log.txt", earlier, earlier + kCopied},
           Case{"copy a b >> log.txt", "log.txt", std::nullopt, kCopied},
           Case{"copy a b >>LOG.TXT", "log.txt", earlier, earlier + kCopied},
           Case{"copy a b > first.txt > out.txt", "out.txt", std::nullopt,
                kCopied},
       }) {
    SCOPED_TRACE(c.line);
    write("a", "bytes");
    if (c.before) write(c.file_on_disk, *c.before);

    ProgramRun run = cmd(c.line);

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read(c.file_on_disk), c.after);
    EXPECT_EQ(read("b"), "bytes");
    Names expected = {"a", "b", c.file_on_disk};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
    fs::remove(path("b"));
    fs::remove(path(c.file_on_disk));
  }
}

TEST_F(KvcmdRedirect, NulDiscardsOutput) {
  for (std::string redirection :
       {"> nul", ">nul", "> NUL:", ">NuL", ">> nul", ">>NUL:", "> nul:"}) {
    SCOPED_TRACE(redirection);
    write("a", "bytes");

    ProgramRun run = cmd("copy a b " + redirection);

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read("b"), "bytes");
    EXPECT_EQ(listing(), (Names{"a", "b"}));
    fs::remove(path("b"));
  }
}

// NUL is no device that must be there: nothing is opened for it, and
// standard output is neither closed nor replaced, so that no file opened
// later takes its number; what the command says is not written at all.
TEST_F(KvcmdRedirect, NulOpensNothing) {
  // The trace lies in a folder of its own, since in the tested one it would turn up in listing().
  ScratchFolder traces;
  const std::string trace = traces / "calls";
  // Matches a close of descriptor 1 and a dup2 or dup3 onto it: in dup2(3, 1) a bracket follows
  // the number, in dup3(3, 1, 0) a comma, and dup2(3, 10) does not match.
  const std::regex output_changed("close\\(1\\)|dup[23]\\([0-9]+, 1[,)]");
  struct Case {
    std::string line;
    int exit_code;
    Names after;
  } cases[] = {
      {"copy a b > nul", 0, {"a", "b"}},
      {"copy missing b >NUL:", 1, {"a"}},
  };
  write("a", "bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing_support::TracedCommand traced = testing_support::under_strace(
        {"-o", trace, "-e", "trace=open,openat,openat2,creat,close,dup2,dup3",
         KVCMD_PATH, "/C", c.line});
    ProgramRun run =
        testing_support::run_program(traced.arguments, path(""), traced.set);
    std::string calls = testing_support::read_file(trace);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(calls.find("/dev/"), std::string::npos) << calls;
    EXPECT_FALSE(std::regex_search(calls, output_changed)) << calls;
    EXPECT_EQ(listing(), c.after);
    fs::remove(path("b"));
  }
}

TEST_F(KvcmdRedirect, FailureMessagesAreRedirectedToo) {
  // run_line redirects before it runs the command, so the message of a failure lands where that of
  // a success would. With NUL the exit code alone tells of the failure.
  ProgramRun to_file = cmd("copy missing.ini b > out.txt");
  ProgramRun to_nul = cmd("del missing.ini > nul");

  EXPECT_EQ(to_file.output, "");
  EXPECT_EQ(to_file.exit_code, 1);
  EXPECT_EQ(read("out.txt"), "File not found - missing.ini\r\n" + kNotCopied);
  EXPECT_EQ(to_nul.output, "");
  EXPECT_EQ(to_nul.exit_code, 1);
  EXPECT_EQ(listing(), (Names{"out.txt"}));
}

TEST_F(KvcmdRedirect, ReadOnlyFileIsRefusedAndCommandNotRun) {
  write("a", "bytes");
  write("out.txt", "kept\r\n", 0444);

  ProgramRun run = cmd("copy a b > out.txt");

  EXPECT_EQ(run.output, kAccessDenied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(read("out.txt"), "kept\r\n");
  EXPECT_EQ(listing(), (Names{"a", "out.txt"}));
}

// Output goes only into a regular file of the folder: never through a
// link, nor into a FIFO, which would wait for a reader.
TEST_F(KvcmdRedirect, LinkOrFifoIsRefusedAndCommandNotRun) {
  make_folder("elsewhere");
  write("elsewhere/log.txt", "kept\r\n");
  write("a", "bytes");
  ASSERT_EQ(symlink("elsewhere/log.txt", path("out.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  // open_output_file judges what locate_name saw at the name, the link itself or the FIFO, and
  // neither is a regular file; it returns before an open that could empty the log. The second line
  // reaches the same link in other letters.
  for (std::string line : {"copy a b > out.txt", "copy a b >> OUT.TXT",
                           "copy a b > fifo"}) {
    SCOPED_TRACE(line);
    ProgramRun run = cmd(line);
    EXPECT_EQ(run.output, kAccessDenied);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read("elsewhere/log.txt"), "kept\r\n");
    EXPECT_EQ(listing(), (Names{"a", "elsewhere", "fifo", "out.txt"}));
  }
}

TEST_F(KvcmdRedirect, FileInMissingFolderIsRefused) {
  write("a", "bytes");

  ProgramRun run = cmd("copy a b > nowhere\\out.txt");

  EXPECT_EQ(run.output, kPathNotFound);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(listing(), (Names{"a"}));
}

TEST_F(KvcmdCaseBlind, SourceInOtherCaseOnDisk) {
  write("RUNE.INI", "[Engine]\r\n");

  ProgramRun run = cmd("copy rune.ini kvb_rune.bak");

  EXPECT_EQ(run.output, kCopied);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read("kvb_rune.bak"), "[Engine]\r\n");
  EXPECT_EQ(listing(), (Names{"RUNE.INI", "kvb_rune.bak"}));
}

TEST_F(KvcmdCaseBlind, TargetInOtherCaseIsReplacedInPlace) {
  // find_on_disk yields the spelling on disk, and the rename goes to that name, so each typed form
  // replaces RUNE.INI and no second spelling appears. The old 0640 lies within the source's 0644
  // and is kept.
  for (std::string typed : {"Rune.ini", "rune.ini", "RUNE.INI", "rUNE.iNI"}) {
    SCOPED_TRACE(typed);
    write("RUNE.INI", "old", 0640);
    write("kvo_rune.ini", "new");

    ProgramRun run = cmd("copy kvo_rune.ini " + typed);

    EXPECT_EQ(run.output, kCopied);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read("RUNE.INI"), "new");
    EXPECT_EQ(mode_of("RUNE.INI"), 0640);
    EXPECT_EQ(listing(), (Names{"RUNE.INI", "kvo_rune.ini"}));
  }
}

TEST_F(KvcmdCaseBlind, NewFileKeepsTypedName) {
  write("rune.ini", "x");

  ProgramRun run = cmd("copy RUNE.INI KVB_Rune.Bak");

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(listing(), (Names{"KVB_Rune.Bak", "rune.ini"}));
}

TEST_F(KvcmdCaseBlind, BackslashSeparatesFolders) {
  make_folder("System");
  write("System/Rune.ini", "settings");

  ProgramRun copied = cmd("copy system\\RUNE.INI SYSTEM\\kvb_rune.bak");
  ProgramRun deleted = cmd("del SYSTEM\\rune.INI");

  EXPECT_EQ(copied.output, kCopied);
  EXPECT_EQ(copied.exit_code, 0);
  EXPECT_EQ(deleted.output, "");
  EXPECT_EQ(deleted.exit_code, 0);
  EXPECT_EQ(read("System/kvb_rune.bak"), "settings");
  EXPECT_EQ(listing(), (Names{"System"}));
  EXPECT_EQ(listing("System"), (Names{"kvb_rune.bak"}));
}

TEST_F(KvcmdCaseBlind, DeleteInOtherCase) {
  write("KVO_Rune.INI", "x");

  ProgramRun run = cmd("erase kvo_rune.ini");

  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(listing(), Names{});
}

TEST_F(KvcmdFailure, MessageExitCodeAndFilesUntouched) {
  struct Case {
    std::string line;
    std::string output;
  };
  // A source missing from a folder that could be opened is a missing file; where the folder itself
  // cannot be opened, it is the path. A copy onto itself is told by device and inode, so A.TXT and
  // .\a.txt are caught as well. Syntax errors and unknown commands end before copy_command runs,
  // hence without the line of 0 files. The last case fails in silence, muted ahead of the unknown
  // command.
  for (const Case& c : {
           Case{"copy NoSuch.INI b", "File not found - NoSuch.INI\r\n" +
                                         kNotCopied},
           Case{"copy nodir\\a.txt b", kPathNotFound + kNotCopied},
           Case{"copy a.txt nodir\\b", kPathNotFound + kNotCopied},
           Case{"copy a.txt a.txt\\b", kPathNotFound + kNotCopied},
           Case{"copy a.txt a.txt", kOntoItself + kNotCopied},
           Case{"copy a.txt A.TXT", kOntoItself + kNotCopied},
           Case{"copy a.txt .\\a.txt", kOntoItself + kNotCopied},
           Case{"copy a.txt .", kAccessDenied + kNotCopied},
           Case{"del gone.ini", "Could Not Find gone.ini\r\n"},
           Case{"erase Gone.INI", "Could Not Find Gone.INI\r\n"},
           Case{"del nodir\\gone.ini", kPathNotFound},
           Case{"copy", kSyntaxError},
           Case{"copy a.txt", kSyntaxError},
           Case{"copy a.txt b c", kSyntaxError},
           Case{"del", kSyntaxError},
           Case{"del a.txt b", kSyntaxError},
           Case{"copy a.txt b >", kSyntaxError},
           Case{"copy a.txt b >>  ", kSyntaxError},
           Case{"copy a.txt b >>> c", kSyntaxError},
           Case{"copy a.txt b|more", kSyntaxError},
           Case{"del a.txt<in", kSyntaxError},
           Case{"dir", kBadCommand},
           Case{"type a.txt", kBadCommand},
           Case{"ren a.txt b", kBadCommand},
           Case{"copya.txt b", kBadCommand},
           Case{"dir > nul", ""},
       }) {
    SCOPED_TRACE(c.line);
    write("a.txt", "bytes");

    ProgramRun run = cmd(c.line);

    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read("a.txt"), "bytes");
    EXPECT_EQ(listing(), (Names{"a.txt"}));
  }
}

TEST_F(KvcmdArguments, NothingToRun) {
  // No argument at all ends main at once; /C without a line, or with blanks alone, gives a command
  // of no words, which run_line counts as done.
  for (const Names& arguments : {Names{}, Names{"/C"}, Names{"/c"},
                                 Names{"/C", ""}, Names{"/c", " \t  "}}) {
    SCOPED_TRACE(arguments.size());
    write("a.txt", "bytes");

    ProgramRun run = kvcmd(arguments);

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(listing(), (Names{"a.txt"}));
  }
}

TEST_F(KvcmdArguments, CommandSplitOverArguments) {
  // The arguments after /C are joined by single blanks and parsed as one line, so it does not
  // matter where they were cut: the second set becomes COPY a.txt b.txt >out.txt. An argument with
  // a blank in it is split like the rest.
  for (const Names& arguments :
       {Names{"/c", "copy", "a.txt", "b.txt", ">", "out.txt"},
        Names{"/C", "COPY a.txt", "b.txt >out.txt"}}) {
    SCOPED_TRACE(arguments[1]);
    write("a.txt", "bytes");

    ProgramRun run = kvcmd(arguments);

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read("b.txt"), "bytes");
    EXPECT_EQ(read("out.txt"), kCopied);
  }
}

// As kv_inst2 answers them, with LF line ends; any other company makes a
// command line that breaks the syntax.
TEST_F(KvcmdArguments, UsageAndVersionAreAnsweredAndTouchNothing) {
  const std::string usage =
      "Usage: kvcmd /C COMMAND\n"
      "Carries out one command line in the current folder, as kv_inst2 hands\n"
      "it over when COMSPEC is not set: copy SOURCE TARGET, del NAME or erase\n"
      "NAME, each with > FILE, >> FILE or > nul at its end. A copy never leaves\n"
      "a torn file. Exits with 0 when the command was carried out, else 1.\n"
      "\n"
      "  -h, --help        show this help; touches nothing\n"
      "  --version         show the version; touches nothing\n"
      "\n"
      "Every message, and what it means: man kvcmd\n";
  // The comparison is exact and for a lone argument: --Help, and --version with company, go on to
  // the test for /C and fail it. After /C the word is looked up among the commands, hence the
  // other message. KV_VERSION must have the same value in this build as in kvcmd's.
  struct Case {
    Names arguments;
    std::string output;
    int exit_code;
  } cases[] = {
      {{"--help"}, usage, 0},
      {{"-h"}, usage, 0},
      {{"--version"}, "kvcmd " KV_VERSION "\n", 0},
      {{"--version", "a.txt"}, kSyntaxError, 1},
      {{"--Help"}, kSyntaxError, 1},
      {{"/C", "--version"}, kBadCommand, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    write("a.txt", "bytes");

    ProgramRun run = kvcmd(c.arguments);

    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(listing(), (Names{"a.txt"}));
    EXPECT_EQ(read("a.txt"), "bytes");
  }
}

TEST_F(KvcmdArguments, CommandWithoutSlashCIsRefused) {
  write("a.txt", "bytes");

  ProgramRun run = kvcmd({"copy", "a.txt", "b.txt"});

  EXPECT_EQ(run.output, kSyntaxError);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(listing(), (Names{"a.txt"}));
}

// Two names that differ only in case are one name spelled twice: nothing
// is touched through it.
TEST_F(KvcmdSafety, NameOfTwoFilesIsRefused) {
  // Takes a filesystem that tells the case of letters apart; elsewhere the second write would go
  // to the first file.
  write("rune.ini", "first");
  write("Rune.ini", "second");
  write("kvo_rune.ini", "patched");
  const std::string refused =
      "Access denied - Rune.ini matches more than one file\r\n";
  // Rune.ini is typed just as one of the files is spelled, and even that exact match does not
  // decide between them. The last case fails in redirect_output, before the command runs, so it
  // has no line of 0 files and creates no x.
  struct Case {
    std::string line;
    std::string output;
  } cases[] = {
      {"copy kvo_rune.ini Rune.ini", refused + kNotCopied},
      {"copy Rune.ini other.ini", refused + kNotCopied},
      {"del Rune.ini", refused},
      {"copy kvo_rune.ini x > Rune.ini", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ProgramRun run = cmd(c.line);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read("rune.ini"), "first");
    EXPECT_EQ(read("Rune.ini"), "second");
    EXPECT_EQ(listing(), (Names{"Rune.ini", "kvo_rune.ini", "rune.ini"}));
  }
}

// Root's copy is the source's owner's and group's, as if they had made
// it, not the replaced file's; and no more open than the source.
TEST_F(KvcmdSafety, RootsCopyIsTheSourceOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  // Plain numbers will do: chown asks for no account behind them. Both differ from root's, and
  // from each other, so an owner or group left as it was, or swapped, shows.
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 4322;
  write("kvo_rune.ini", "patched", 0640);
  ASSERT_EQ(chown(path("kvo_rune.ini").c_str(), kOwner, kGroup), 0);
  write("rune.ini", "original", 0666);
  ProgramRun run = cmd("copy kvo_rune.ini rune.ini");
  EXPECT_EQ(run.output, kCopied);
  struct stat info {};
  ASSERT_EQ(stat(path("rune.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOwner);
  EXPECT_EQ(info.st_gid, kGroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(read("rune.ini"), "patched");
}

// A copy onto a link writes the file that it points to; the link stays.
TEST_F(KvcmdSafety, CopyOntoALinkReplacesItsFile) {
  make_folder("elsewhere");
  write("elsewhere/server.ini", "original", 0640);
  write("kvo_rune.ini", "patched");
  ASSERT_EQ(symlink("elsewhere/server.ini", path("rune.ini").c_str()), 0);
  // locate follows the link once and makes elsewhere the target's folder, so the new file is
  // written and renamed there. Renamed in the link's folder, it would have replaced the link.
  ProgramRun run = cmd("copy kvo_rune.ini Rune.ini");
  EXPECT_EQ(run.output, kCopied);
  EXPECT_TRUE(fs::is_symlink(path("rune.ini")));
  EXPECT_EQ(read("elsewhere/server.ini"), "patched");
  EXPECT_EQ(mode_of("elsewhere/server.ini"), 0640u);
  EXPECT_EQ(listing("elsewhere"), (Names{"server.ini"}));
}

// Only a file of the link's own owner is written through the link.
TEST_F(KvcmdSafety, LinkToAnotherOwnersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links away";
  write("roots.ini", "root's own");
  write("kvo_rune.ini", "patched");
  ASSERT_EQ(symlink("roots.ini", path("kvb_rune.ini").c_str()), 0);
  // lchown changes the link and not the file. Until then one owner has both, and the copy would go
  // through as in the test above.
  ASSERT_EQ(lchown(path("kvb_rune.ini").c_str(), 4321, 4321), 0);
  ProgramRun run = cmd("copy kvo_rune.ini kvb_rune.ini");
  EXPECT_EQ(run.output, kAccessDenied + kNotCopied);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(read("roots.ini"), "root's own");
  EXPECT_TRUE(fs::is_symlink(path("kvb_rune.ini")));
}

// A folder that cannot be listed, or that is gone by the time it is opened
// to be listed, is no reason to guess at a spelling: the copy fails, and no
// second spelling of rune.ini appears beside it. Nor is a target that
// cannot be looked at taken for a new one.
TEST_F(KvcmdSafety, FolderThatCannotBeListedFailsTheCopy) {
  // strace makes the named call fail with the given error. With -P . it counts just the calls that
  // concern the current folder, and when=4 strikes the fourth of them. The numbers thus hang on
  // how often the folder, or a name in it, is opened before the target is looked at: one more
  // opening ahead of that shifts them. The first case lets the listings fail from the start, so it
  // ends at the source already.
  struct Case {
    std::string injection;
    std::vector<std::string> strace_options;
    std::string output;
  } cases[] = {
      {"getdents64:error=EACCES", {}, kAccessDenied + kNotCopied},
      // The openings in "." are the listing that looks for the source, the
      // source's entry, the source, the listing that looks for the target
      // and the target's entry.
      {"openat:error=ENOENT:when=4", {"-P", "."}, kPathNotFound + kNotCopied},
      // A target that is there but cannot be looked at is no new file.
      {"openat:error=EIO:when=5", {"-P", "."}, "General failure\r\n" + kNotCopied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.injection);
    write("rune.ini", "original");
    write("kvo_rune.ini", "patched");
    std::vector<std::string> arguments = c.strace_options;
    arguments.insert(arguments.end(),
                     {KVCMD_PATH, "/C", "copy kvo_rune.ini Rune.ini"});
    ProgramRun run =
        testing_support::run_under_strace(c.injection, arguments, path(""));
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(listing(), (Names{"kvo_rune.ini", "rune.ini"}));
    EXPECT_EQ(read("rune.ini"), "original");
  }
}

// A copy counts as done once its rename is on disk: the folder is flushed
// after it.
TEST_F(KvcmdSafety, RenameIsFlushedWithItsFolder) {
  write("rune.ini", "original");
  ScratchFolder traces;
  const std::string trace = traces / "calls";
  testing_support::TracedCommand traced = testing_support::under_strace(
      {"-o", trace, "-e", "trace=renameat,fsync", KVCMD_PATH, "/C",
       "copy rune.ini kvb_rune.bak"});
  ProgramRun run =
      testing_support::run_program(traced.arguments, path(""), traced.set);
  EXPECT_EQ(run.output, kCopied);
  // The three calls must follow one another. The first fsync puts the new file's bytes on disk
  // before the target's name leads to them; \1 is the folder's descriptor, which has to be the
  // same on both sides of the rename and in the second fsync. The pattern of the new name repeats
  // kPrefix and kRandomLetters from replacement.cc, so it changes with them.
  const std::regex flushed(
      "fsync\\([0-9]+\\) += 0\\n"
      "renameat\\(([0-9]+), \"\\.kvcmd-[A-Za-z0-9]{6}\", \\1, "
      "\"kvb_rune\\.bak\"\\) += 0\\n"
      "fsync\\(\\1\\) += 0\\n");
  std::string calls = testing_support::read_file(trace);
  EXPECT_TRUE(std::regex_search(calls, flushed)) << calls;
}

// Where /dev is empty, as in a minimal root, the copies and the deletion
// that the program hands over work.
TEST_F(KvcmdWithoutDevices, CopyAndDeleteWork) {
  if (!testing_support::devices_can_be_hidden())
    GTEST_SKIP() << "needs root, to mount an empty /dev in a namespace";
  write("rune.ini", "bytes");
  struct Case {
    std::string line;
    std::string output;
  } cases[] = {
      {"copy rune.ini kvb_rune.bak > nul", ""},
      {"copy rune.ini kvo_rune.ini", kCopied},
      {"del kvo_rune.ini", ""},
  };
  // The cases build on one another in a folder that is not cleared between them: the third deletes
  // what the second has made, and the list after the loop shows what remains.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ProgramRun run = testing_support::run_without_devices(
        {KVCMD_PATH, "/C", c.line}, path(""));
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, 0);
  }
  EXPECT_EQ(listing(), (Names{"kvb_rune.bak", "rune.ini"}));
  EXPECT_EQ(read("kvb_rune.bak"), "bytes");
}

}  // namespace
