#include "host/string_memory.h"

#include <utility>

#include "host/run_error.h"

namespace host {

void StringMemory::take(std::size_t size) {
  if (size > capacity_ - in_use_) fatal_error(kOutOfStringSpace);
  in_use_ += size;
}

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

void String::clear() {
  memory_->give_back(bytes_.size());
  bytes_.clear();
}

void String::take_over(std::string& bytes) { bytes_.swap(bytes); }

}  // namespace host
