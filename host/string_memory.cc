#include "host/string_memory.h"

#include <utility>

#include "host/run_error.h"

namespace host {

void StringMemory::out_of_space() { fatal_error(kOutOfStringSpace); }

String::String(StringMemory& memory, std::string_view bytes)
    : memory_(&memory) {
  memory.take(bytes.size());
  bytes_ = bytes;
}

String::String(String&& other) noexcept
    : memory_(other.memory_), bytes_(std::exchange(other.bytes_, {})) {}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    memory_->give_back(bytes_.size());
    memory_ = other.memory_;
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

String::~String() { memory_->give_back(bytes_.size()); }

}  // namespace host
