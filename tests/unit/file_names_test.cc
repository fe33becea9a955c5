/*
 * Checks how host::resolve_name turns a file name as written into a full upper-case DOS path, or
 * refuses it with a run-time error. Most tests use PlacedDos, which fixes drive, directory and
 * longest path so that whole results can be written down. The last ones use a backend in a scratch
 * folder and build the expected path from what it reports. Both go through resolved(), which turns
 * an error into text so that paths and refusals compare alike.
 */
#include "host/file_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/run_error.h"
#include "platform/dos_names.h"
#include "tests/support/double_stack.h"
#include "tests/support/scratch_folder.h"

namespace {

using host::resolve_name;
using host::RunError;

// The real backend standing in a known place: drive C:, current directory
// \RUNE\SYSTEM, and DOS's longest name of 129 characters.
class PlacedDos : public testing_support::DosWrapper {
 public:
  using DosWrapper::DosWrapper;

  // Counts from zero: 0 is A, 2 is C and 25 is Z.
  int drive = 2;
  // Written without a drive and without a backslash at either end; an empty string means the root.
  std::string directory = "RUNE\\SYSTEM";
  // The limit applies to the full resolved name, drive and root backslash included.
  std::size_t longest = 129;

  int current_drive() override { return drive; }
  std::string current_directory() override { return directory; }
  std::size_t max_path_length() override { return longest; }
};

// The resolved name, or "error N" for the run-time error raised.
std::string resolved(std::string_view name, platform::Dos& dos) {
  // An error comes back as text such as "error 64", which no resolved path can equal, since those
  // begin with a drive letter and a colon.
  try {
    return resolve_name(name, dos);
  } catch (const RunError& error) {
    return "error " + std::to_string(error.number);
  }
}

// The name is a std::string so that it can hold a zero byte; resolved is either a path or "error
// N".
struct NameCase {
  std::string name;
  std::string resolved;
};

// Both slashes separate, "." drops out and ".." removes the component before it, but stops at the
// root: "maps\dm\.\..\x.unr" loses dm and ends in MAPS\X.UNR. Wildcards are kept in directory
// parts. Of bytes outside ASCII nothing changes, so in the name that starts with E4 81 just the z
// is raised.
TEST(FileNames, ResolveToTheFullUpperCasePath) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  const NameCase cases[] = {
      {"rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"RUNE.INI", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"Rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"kvo_rune.ini", "C:\\RUNE\\SYSTEM\\KVO_RUNE.INI"},
      {".\\rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"./rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {".\\.\\rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"..\\rune.ini", "C:\\RUNE\\RUNE.INI"},
      {"../../rune.ini", "C:\\RUNE.INI"},
      {"..\\..\\..\\..\\rune.ini", "C:\\RUNE.INI"},
      {"maps\\..\\rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"maps\\dm\\.\\..\\x.unr", "C:\\RUNE\\SYSTEM\\MAPS\\X.UNR"},
      {"maps/dm\\x.unr", "C:\\RUNE\\SYSTEM\\MAPS\\DM\\X.UNR"},
      {"\\x", "C:\\X"},
      {"/x", "C:\\X"},
      {"\\games\\rune\\..\\Rune.ini", "C:\\GAMES\\RUNE.INI"},
      {"\\..\\x", "C:\\X"},
      {"c:rune.ini", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"C:RUNE.INI", "C:\\RUNE\\SYSTEM\\RUNE.INI"},
      {"d:\\x", "D:\\X"},
      {"a:/sub/x", "A:\\SUB\\X"},
      {"Z:\\", "Z:\\"},
      {"di?r\\x", "C:\\RUNE\\SYSTEM\\DI?R\\X"},
      {"*\\x", "C:\\RUNE\\SYSTEM\\*\\X"},
      {"a b.txt", "C:\\RUNE\\SYSTEM\\A B.TXT"},
      {"~!#$%&'()-@^_`{}.x", "C:\\RUNE\\SYSTEM\\~!#$%&'()-@^_`{}.X"},
      {"\xe4\x81z.ini", "C:\\RUNE\\SYSTEM\\\xe4\x81Z.INI"},
      {"mixedCASE.Ini", "C:\\RUNE\\SYSTEM\\MIXEDCASE.INI"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(resolved(c.name, dos), c.resolved);
  }
}

// With an empty directory the drive's root backslash must not be doubled, and ".." has nothing
// left to remove.
TEST(FileNames, AtTheRootOfTheDrive) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  dos.directory = "";
  const NameCase cases[] = {
      {"rune.ini", "C:\\RUNE.INI"},
      {"..\\rune.ini", "C:\\RUNE.INI"},
      {"sub\\x", "C:\\SUB\\X"},
      {"\\x", "C:\\X"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(resolved(c.name, dos), c.resolved);
  }
}

// A relative name takes both drive and directory from DOS, a rooted one the drive alone.
TEST(FileNames, TakeTheCurrentDrive) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  dos.drive = 0;
  EXPECT_EQ(resolved("rune.ini", dos), "A:\\RUNE\\SYSTEM\\RUNE.INI");
  EXPECT_EQ(resolved("\\x", dos), "A:\\X");
  dos.drive = 25;
  EXPECT_EQ(resolved("\\x", dos), "Z:\\X");
}

// Just the two ends are checked, because PlacedDos fixes no directory for a drive other than the
// current one.
TEST(FileNames, OfAnotherDriveKeepTheirDriveLetter) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  std::string name = resolved("d:x", dos);
  EXPECT_EQ(name.substr(0, 3), "D:\\");
  EXPECT_EQ(name.substr(name.size() - 2), "\\X");
}

TEST(FileNames, ThatDifferOnlyInCaseResolveAlike) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  const std::vector<std::string> names = {
      "rune.ini",        "RUNE.INI",      "Rune.ini",
      "rUnE.InI",        ".\\RUNE.ini",   "c:rune.ini",
      "\\rune\\system\\rune.ini", "..\\SYSTEM\\rune.INI",
      "C:/Rune/System/Rune.Ini"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(resolved(name, dos), resolved("rune.ini", dos));
  }
  EXPECT_NE(resolved("rune.ini", dos), resolved("rune.bak", dos));
  // E4 and C4 differ by 0x20, just as a and A do, so folding by that bit alone would wrongly make
  // these two names equal.
  EXPECT_NE(resolved("\xe4.ini", dos), resolved("\xc4.ini", dos))
      << "only the letters a to z are folded";
}

// An empty name is error 52, the other refusals are error 64. Wildcards are refused in the last
// component only, while a forbidden character such as "+" is refused in a directory part too. A
// colon is accepted just after a single leading letter, so "1:x" and "ab:c" fail.
TEST(FileNames, ThatDosRefusesAreErrors) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  // The zero byte needs the explicit length 3, or the string would end after "a". The literals
  // with \x01 and \x1f are split because b is a hexadecimal digit and would be read as part of the
  // escape.
  const NameCase cases[] = {
      {"", "error 52"},
      {"a+b", "error 64"},
      {"a,b", "error 64"},
      {"a;b", "error 64"},
      {"a<b", "error 64"},
      {"a=b", "error 64"},
      {"a>b", "error 64"},
      {"a[b", "error 64"},
      {"a]b", "error 64"},
      {"a|b", "error 64"},
      {"x\"y", "error 64"},
      {"a\tb", "error 64"},
      {std::string("a\0b", 3), "error 64"},
      {"a\x01" "b", "error 64"},
      {"a\x1f" "b", "error 64"},
      {"rune.ini\r", "error 64"},
      {"c:d:e", "error 64"},
      {"ab:c", "error 64"},
      {"1:x", "error 64"},
      {"::", "error 64"},
      {"*.ini", "error 64"},
      {"rune.in?", "error 64"},
      {"sub\\*.ini", "error 64"},
      {"sub/x*", "error 64"},
      {"c:*", "error 64"},
      {"sub\\dir\\?", "error 64"},
      {"\\sub\\a+b\\x", "error 64"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(resolved(c.name, dos), c.resolved);
  }
}

TEST(FileNames, LongerThanDosAllowsAreError64) {
  testing_support::DoubleStack<PlacedDos> stack;
  PlacedDos& dos = stack.dos;
  const std::string prefix = "C:\\RUNE\\SYSTEM\\";  // 15 characters
  // With 15 characters of prefix this leaves 114, which makes 129 in all; one more gives 130 and
  // is refused.
  const std::string fits(129 - prefix.size(), 'n');
  EXPECT_EQ(resolved(fits, dos), prefix + std::string(fits.size(), 'N'));
  EXPECT_EQ(resolved(fits + "n", dos), "error 64");
  // The length is that of the resolved name, not of the name as written.
  std::string roundabout;
  // Sixty times ".\" is 120 characters. Joined to the prefix unresolved, the name would have 136
  // and be too long, but it shrinks to 16.
  for (int i = 0; i < 60; ++i) roundabout += ".\\";
  EXPECT_EQ(resolved(roundabout + "x", dos), prefix + "X");
  // Drive, colon and root backslash take 3, so 126 letters reach 129 exactly.
  EXPECT_EQ(resolved("\\" + std::string(126, 'r'), dos),
            "C:\\" + std::string(126, 'R'));
  EXPECT_EQ(resolved("\\" + std::string(127, 'r'), dos), "error 64");
}

// The real backend in a scratch folder of the test's own.
class FileNamesOnDiskTest : public testing::Test {
 protected:
  std::string drive() {
    return std::string(1, static_cast<char>('A' + dos->current_drive())) + ":";
  }
  // The resolved name of the scratch folder itself.
  std::string here() {
    // Raised to upper case because the folder's real name may hold small letters, while resolved
    // names do not.
    std::string name = drive() + "\\" + dos->current_directory();
    for (char& c : name) c = platform::ascii_upper(c);
    return name;
  }
  // Declared before dos, which is created in this folder and has to be destroyed before it.
  testing_support::ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
};

TEST_F(FileNamesOnDiskTest, ResolveInTheCurrentDirectory) {
  EXPECT_EQ(resolved("rune.ini", *dos), here() + "\\RUNE.INI");
  EXPECT_EQ(resolved("RUNE.INI", *dos), here() + "\\RUNE.INI");
  EXPECT_EQ(resolved("Rune.ini", *dos), resolved("rune.ini", *dos));
  EXPECT_EQ(resolved("sub/../kvo_rune.ini", *dos), here() + "\\KVO_RUNE.INI");
  EXPECT_EQ(resolved("/etc/x", *dos), drive() + "\\ETC\\X");
}

TEST_F(FileNamesOnDiskTest, UpToThePlatformsLongestPathAreAccepted) {
  const std::string prefix = here() + "\\";
  const std::size_t longest = dos->max_path_length();
  // Makes sure there is room for at least one character after the prefix.
  ASSERT_LT(prefix.size(), longest);
  // Components of at most 200 bytes, as a real name would have.
  std::string name;
  // Fills the path exactly up to the limit. With 450 bytes free, the rounds add 200, then a
  // backslash and 200, then a backslash and 48. The loop runs only while a byte is free, so taking
  // one for the backslash cannot make room wrap below zero.
  while (prefix.size() + name.size() < longest) {
    std::size_t room = longest - prefix.size() - name.size();
    if (!name.empty()) {
      name += '\\';
      --room;
    }
    name += std::string(std::min<std::size_t>(room, 200), 'p');
  }
  ASSERT_EQ(prefix.size() + name.size(), longest);
  std::string resolved_longest = resolved(name, *dos);
  EXPECT_EQ(resolved_longest.size(), longest);
  EXPECT_EQ(resolved_longest.substr(0, prefix.size()), prefix);
  // One more character in the last component crosses the limit; the next check goes far beyond it
  // with a single long component.
  EXPECT_EQ(resolved(name + "p", *dos), "error 64");
  EXPECT_EQ(resolved(std::string(longest + 1000, 'p'), *dos), "error 64");
}

}  // namespace
