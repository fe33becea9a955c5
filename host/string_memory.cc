#include "host/string_memory.h"

#include <utility>

#include "host/run_error.h"

namespace host {

void StringMemory::out_of_space() { fatal_error(kOutOfStringSpace); }

String::String(StringMemory& memory, std::string_view bytes)
    : memory_(&memory) {
  memory.take(bytes.size());
  put(0, bytes);
}

String::String(String&& other) noexcept
    : memory_(other.memory_),
      room_(std::exchange(other.room_, {})),
      size_(std::exchange(other.size_, 0)) {}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    memory_->give_back(size_);
    memory_ = other.memory_;
    room_ = std::exchange(other.room_, {});
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

String::~String() { memory_->give_back(size_); }

}  // namespace host
