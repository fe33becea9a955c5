#include "host/call_site.h"

namespace host {
namespace {

constexpr std::uint32_t kLinesPerFile = 0x400;

Where latest_call;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

void note_call(const Where& where) { latest_call = where; }

std::uint16_t call_offset(const Module& module) {
  std::uint32_t base = 0;
  for (std::string_view file : module.files) {
    if (ends_with(latest_call.file_name(), file)) break;
    base += kLinesPerFile;
  }
  return static_cast<std::uint16_t>(base + latest_call.line());
}

}  // namespace host
