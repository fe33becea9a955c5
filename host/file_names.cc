#include "host/file_names.h"

#include <vector>

#include "host/run_error.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace host {
namespace {

using platform::ascii_upper;
using platform::has_drive;
using platform::is_separator;

bool is_refused_byte(unsigned char c) {
  return c < 0x20 || std::string_view("\"+,;<=>[]|:").find(char(c)) !=
                         std::string_view::npos;
}

void check_bytes(std::string_view path) {
  for (char c : path)
    if (is_refused_byte(static_cast<unsigned char>(c))) fatal_error(kBadFileName);
  std::string_view leaf = platform::components(path).back();
  if (leaf.find_first_of("*?") != std::string_view::npos)
    fatal_error(kBadFileName);
}

// Drops "." components and lets ".." take away the component before it.
std::string normalise(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::string_view part : platform::components(path)) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string joined;
  for (std::string_view part : parts) (joined += '\\') += part;
  return joined.empty() ? "\\" : joined;
}

}  // namespace

std::string resolve_name(std::string_view name, platform::Dos& dos) {
  if (name.empty()) fatal_error(kBadFileNameOrNumber);
  char drive = char('A' + dos.current_drive());
  if (has_drive(name)) {
    drive = ascii_upper(name[0]);
    name.remove_prefix(2);
  }
  check_bytes(name);
  std::string path;
  if (name.empty() || !is_separator(name[0])) path = dos.current_directory();
  (path += '\\') += name;
  std::string resolved = std::string(1, drive) + ':' + normalise(path);
  for (char& c : resolved) c = ascii_upper(c);
  if (resolved.size() > dos.max_path_length()) fatal_error(kBadFileName);
  return resolved;
}

}  // namespace host
