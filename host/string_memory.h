// The string memory: every string of the run is charged to it, and a string
// that does not fit ends the run with "Out of string space".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

class TextFiles;

class StringMemory {
 public:
  // 128 KiB: a line of 32,766 bytes fits while it is joined from its
  // pieces, even with the line read before it still held.
  static constexpr std::size_t kDefaultCapacity = 128 * 1024;

  explicit StringMemory(std::size_t capacity = kDefaultCapacity)
      : capacity_(capacity) {}

  // Raises error 14 when size bytes do not fit.
  void take(std::size_t size) {
    if (size > capacity_ - in_use_) out_of_space();
    in_use_ += size;
  }
  void give_back(std::size_t size) { in_use_ -= size; }
  std::size_t in_use() const { return in_use_; }

 private:
  [[noreturn]] static void out_of_space();

  std::size_t capacity_;
  std::size_t in_use_ = 0;
};

// A byte string held in the string memory for as long as it lives.
class String {
 public:
  explicit String(StringMemory& memory, std::string_view bytes = {});
  String(String&& other) noexcept;
  String& operator=(String&& other) noexcept;
  String(const String&) = delete;
  String& operator=(const String&) = delete;
  ~String();

  // Gives the memory back and keeps the room, for the next bytes.
  void clear() {
    memory_->give_back(bytes_.size());
    bytes_.clear();
  }

  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  StringMemory& memory() const { return *memory_; }

 private:
  // A line is read straight into a string's bytes, and the text files
  // charge the memory for it themselves.
  friend class TextFiles;

  StringMemory* memory_;
  std::string bytes_;
};

}  // namespace host
