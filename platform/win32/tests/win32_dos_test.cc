// What only the Windows backend shows: Win32 errors in the DOS error
// language, the environment as DOS shows it, cmd.exe as the default
// interpreter, the NUL device, the look before a command and the flush of a
// copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/win32/dos_errors.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace {

using platform::win32::dos_failure;

// The DOS error, the extended error and, for a device failure, its
// critical-error code.
std::string in_dos_terms(DWORD error) {
  platform::DosFailure failure = dos_failure(error);
  std::string text = std::to_string(failure.error) + "/" +
                     std::to_string(failure.extended);
  if (failure.critical) text += " critical " + std::to_string(failure.critical_code);
  return text;
}

TEST(Win32Errors, BecomeTheirDosErrors) {
  struct Case {
    DWORD error;
    std::string dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "2/2"},
      {ERROR_PATH_NOT_FOUND, "3/3"},
      {ERROR_FILENAME_EXCED_RANGE, "3/3"},
      {ERROR_TOO_MANY_OPEN_FILES, "4/4"},
      {ERROR_FILE_EXISTS, "80/80"},
      {ERROR_ALREADY_EXISTS, "80/80"},
      {ERROR_ACCESS_DENIED, "5/5"},
      {ERROR_SHARING_VIOLATION, "5/32"},
      {ERROR_LOCK_VIOLATION, "5/33"},
      {ERROR_DISK_FULL, "5/82"},
      {ERROR_HANDLE_DISK_FULL, "5/82"},
      {ERROR_NOT_ENOUGH_MEMORY, "8/8"},
      {ERROR_BAD_EXE_FORMAT, "11/11"},
      {ERROR_WRITE_PROTECT, "19/19 critical 0"},
      {ERROR_BAD_UNIT, "20/20 critical 1"},
      {ERROR_NOT_READY, "21/21 critical 2"},
      {ERROR_CRC, "23/23 critical 4"},
      {ERROR_GEN_FAILURE, "31/31 critical 12"},
      {ERROR_WRONG_DISK, "34/34 critical 15"},
      {ERROR_NO_MEDIA_IN_DRIVE, "21/21 critical 2"},
      {ERROR_IO_DEVICE, "31/31 critical 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(in_dos_terms(c.error), c.dos);
  }
}

TEST(Win32Environment, NamesStandInCapitalsAndValuesAsTheyAre) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"Kv_Test_Name", L"Mixed Value"));
  std::vector<std::string> strings = platform::make_dos()->environment();
  SetEnvironmentVariableW(L"Kv_Test_Name", nullptr);
  EXPECT_NE(std::find(strings.begin(), strings.end(),
                      "KV_TEST_NAME=Mixed Value"),
            strings.end());
  EXPECT_EQ(std::count_if(strings.begin(), strings.end(),
                          [](const std::string& s) {
                            return s.starts_with("COMSPEC=");
                          }),
            1)
      << "Windows spells it ComSpec";
}

TEST(Win32Interpreter, DefaultIsCmdInTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string expected;
  for (UINT i = 0; i < length; ++i) expected += static_cast<char>(folder[i]);
  EXPECT_EQ(platform::make_dos()->default_interpreter().path,
            expected + "\\cmd.exe");
}

// A copy is flushed through a handle opened for writing: a file that is
// missing, or read-only, cannot be flushed so.
TEST(Win32Files, FlushNeedsAFileThatOpensForWriting) {
  testing_support::ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  EXPECT_FALSE(dos->flush_file("rune.ini"));
  testing_support::write_file(folder / "rune.ini", "installed");
  EXPECT_TRUE(dos->flush_file("rune.ini"));
  testing_support::make_read_only(folder / "rune.ini");
  EXPECT_FALSE(dos->flush_file("rune.ini"));
  EXPECT_EQ(testing_support::read_file(folder / "rune.ini"), "installed");
}

// NUL is a device, no file on disk: it does not open, for any access.
TEST(Win32Devices, NulDoesNotOpen) {
  testing_support::ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  for (platform::Access access :
       {platform::Access::kRead, platform::Access::kWrite,
        platform::Access::kReadWrite}) {
    platform::DosReply opened = dos->open_file("NUL", access);
    EXPECT_EQ(opened.failure.error, platform::kDosAccessDenied);
  }
}

// cmd.exe opens the names of its command line itself, wherever they lead:
// a folder at a name that a copy writes would take the copy in, so the look
// before the command refuses it, at each of those names; a file, or
// nothing, passes.
TEST(Win32Look, FolderAtEachNameIsRefused) {
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini", "rune.ini"}) {
    SCOPED_TRACE(name);
    testing_support::ScratchFolder folder;
    std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
    EXPECT_TRUE(dos->look_before_command(name).ok()) << "nothing there";
    testing_support::write_file(folder / name, "settings");
    EXPECT_TRUE(dos->look_before_command(name).ok()) << "a file";
    std::filesystem::remove(folder / name);
    std::filesystem::create_directory(folder / name);
    EXPECT_EQ(dos->look_before_command(name).failure.error,
              platform::kDosAccessDenied);
  }
}

}  // namespace
