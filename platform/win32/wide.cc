/*
 * Converts text between UTF-8 and UTF-16, each way with one call that measures and a second that
 * fills.
 */
#include "platform/win32/wide.h"

#include <windows.h>

namespace platform::win32 {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  // The explicit size keeps a terminating null out of the count: "é", two bytes, gives one unit.
  std::wstring text(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(),
                      static_cast<int>(text.size()));
  return text;
}

std::string utf8(std::wstring_view wide) {
  // The conversion call rejects a length of zero.
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  std::string text(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                       0, nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}

}  // namespace platform::win32
