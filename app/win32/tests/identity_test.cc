// The identity that kv_inst2.exe carries, read back from the built program
// as Windows reads it: its version information, as Explorer's Properties
// show it, and its application manifest, as Windows applies it at start.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kProgram[] = L"" KV_INST2_EXE_PATH;

std::string narrow(const wchar_t* ascii) {
  std::string text;
  while (*ascii) text += static_cast<char>(*ascii++);
  return text;
}

// The program's version information, or nothing when it has none.
std::vector<char> version_information() {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(kProgram, &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(kProgram, 0, size, block.data()))
    return {};
  return block;
}

// A value of the U.S. English table of strings, or "(none)".
std::string string_value(std::vector<char>& block, const std::wstring& name) {
  std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length))
    return "(none)";
  return narrow(static_cast<const wchar_t*>(value));
}

std::string dotted(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) +
         "." + std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

TEST(VersionInformation, NamesTheProgramAndTheProjectsVersion) {
  std::vector<char> block = version_information();
  ASSERT_FALSE(block.empty()) << "error " << GetLastError();
  struct Case {
    std::wstring name;
    std::string value;
  } cases[] = {
      {L"FileVersion", KV_VERSION},
      {L"ProductVersion", KV_VERSION},
      {L"ProductName", "kv_inst2"},
      {L"FileDescription", KV_DESCRIPTION},
      {L"OriginalFilename", "kv_inst2.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(string_value(block, c.name), c.value) << narrow(c.name.c_str());
}

TEST(VersionInformation, NumbersTheProjectsVersion) {
  std::vector<char> block = version_information();
  ASSERT_FALSE(block.empty()) << "error " << GetLastError();
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  // Windows numbers a version with four parts, the project with three.
  EXPECT_EQ(dotted(fixed.dwFileVersionMS, fixed.dwFileVersionLS), KV_VERSION ".0");
  EXPECT_EQ(dotted(fixed.dwProductVersionMS, fixed.dwProductVersionLS),
            KV_VERSION ".0");
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
}

// The activation context that Windows makes from the program's manifest.
class Manifest : public testing::Test {
 protected:
  void SetUp() override {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = kProgram;
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context_ = CreateActCtxW(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // What the context says of one class of information.
  std::vector<char> query(ULONG information_class) {
    SIZE_T size = 0;
    QueryActCtxW(0, context_, nullptr, information_class, nullptr, 0, &size);
    std::vector<char> answer(size);
    if (!QueryActCtxW(0, context_, nullptr, information_class, answer.data(),
                      size, &size))
      return {};
    return answer;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, AsksToRunWithTheRightsOfWhoeverStartsIt) {
  std::vector<char> answer = query(RunlevelInformationInActivationContext);
  ASSERT_GE(answer.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
  const auto& run_level =
      *reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(answer.data());
  EXPECT_EQ(run_level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(run_level.UiAccess, 0u);
}

TEST_F(Manifest, NamesWindows7To11) {
  std::vector<char> answer = query(CompatibilityInformationInActivationContext);
  DWORD count = 0;
  ASSERT_GE(answer.size(), sizeof count);
  std::memcpy(&count, answer.data(), sizeof count);
  EXPECT_EQ(count, 4u);
  // Windows 10 made each element larger than this mingw-w64's header has it
  // (Wine gives the larger one), so the systems' identifiers are looked for
  // in the answer's bytes.
  const wchar_t* systems[] = {
      L"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      L"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      L"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      L"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const wchar_t* system : systems) {
    GUID id;
    ASSERT_EQ(CLSIDFromString(system, &id), NOERROR);
    const char* bytes = reinterpret_cast<const char*>(&id);
    EXPECT_NE(std::search(answer.begin(), answer.end(), bytes, bytes + sizeof id),
              answer.end())
        << narrow(system);
  }
}

}  // namespace
