// The program's strings are UTF-8; Windows takes its names in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

}  // namespace platform::win32
