// Program execution: the interpreter is started with "/C" and the command
// line and waited for; the memory steps need nothing on Windows.
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/win32/dos_errors.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

// "NAME=value" with the name in capitals, as DOS's own SET writes it; the
// hidden variables of the drives' folders ("=C:=C:\Games") start with "=".
std::string as_dos_shows_it(std::string entry) {
  std::size_t sign = entry.find('=', 1);
  for (std::size_t i = 0; i < sign && i < entry.size(); ++i)
    entry[i] = ascii_upper(entry[i]);
  return entry;
}

std::wstring command_line_of(const std::wstring& interpreter,
                             std::string_view command_line) {
  std::wstring line = L"\"" + interpreter + L"\"";
  if (!command_line.empty()) line += L" /C " + wide(command_line);
  return line;
}

}  // namespace

// Windows spells the variable of the interpreter "ComSpec" and finds its
// variables without regard to case.
std::vector<std::string> Win32Dos::environment() {
  std::vector<std::string> strings;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return strings;
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
    strings.push_back(as_dos_shows_it(utf8(entry)));
  FreeEnvironmentStringsW(block);
  return strings;
}

// cmd.exe in the system folder: %SystemRoot%\System32\cmd.exe.
Interpreter Win32Dos::default_interpreter() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {"cmd.exe", {}};
  return {utf8(std::wstring_view(folder, length)) + "\\cmd.exe", {}};
}

// The command gets the program's standard handles and nothing else: the
// program's own files are opened not to be inherited.
DosReply Win32Dos::run_interpreter(std::string_view interpreter,
                                   std::string_view command_line) {
  if (interpreter.empty()) return failed(ERROR_FILE_NOT_FOUND);
  std::wstring application = wide(interpreter);
  std::wstring line = command_line_of(application, command_line);
  std::wstring folder = wide(folder_);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                      0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &process))
    return failed(GetLastError());
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return succeeded(0);
}

DosReply Win32Dos::take_memory() { return succeeded(0); }
DosReply Win32Dos::release_memory() { return succeeded(0); }
DosReply Win32Dos::reclaim_memory() { return succeeded(0); }

}  // namespace platform::win32
