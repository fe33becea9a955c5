#include "host/call_site.h"

#include <algorithm>
#include <string>

namespace host {
namespace {

constexpr std::uint32_t kLinesPerFile = 0x400;

// Whether the compiler's name of a source file is that file of the
// listing, however the compiler separates the folders.
bool names_file(std::string_view compiler_name, std::string_view file) {
  std::string name(compiler_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name.size() >= file.size() &&
         name.compare(name.size() - file.size(), file.size(), file) == 0;
}

}  // namespace

std::uint16_t call_offset(const Module& module) {
  std::uint32_t base = 0;
  for (std::string_view file : module.files) {
    if (names_file(latest_call.file_name(), file)) break;
    base += kLinesPerFile;
  }
  return static_cast<std::uint16_t>(base + latest_call.line());
}

}  // namespace host
