// The string memory: every string of the run is charged to it, and a string
// that does not fit ends the run with "Out of string space".
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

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
    if (size > room()) out_of_space();
    in_use_ += size;
  }
  void give_back(std::size_t size) { in_use_ -= size; }
  std::size_t in_use() const { return in_use_; }
  std::size_t room() const { return capacity_ - in_use_; }

 private:
  [[noreturn]] static void out_of_space();

  std::size_t capacity_;
  std::size_t in_use_ = 0;
};

// A byte string held in the string memory for as long as it lives. A string
// moved from holds nothing and has no room: it is only destroyed or given
// new bytes.
class String {
 public:
  // The room behind a string's bytes, which a copy of the string may read
  // through (see TextFiles).
  static constexpr std::size_t kRoomBehind = 32;

  explicit String(StringMemory& memory, std::string_view bytes = {});
  String(String&& other) noexcept;
  String& operator=(String&& other) noexcept;
  String(const String&) = delete;
  String& operator=(const String&) = delete;
  ~String();

  // Gives the memory back and keeps the room, for the next bytes.
  void clear() {
    memory_->give_back(size_);
    size_ = 0;
  }

  std::string_view bytes() const { return {room_.data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StringMemory& memory() const { return *memory_; }

 private:
  // A line is read straight into a string's room, and the text files
  // charge the memory for it themselves.
  friend class TextFiles;

  // The room for `size` bytes and the room behind them, the bytes held
  // kept. The room only grows, so that a line kept for reading takes no new
  // room.
  char* room_for(std::size_t size) {
    if (size + kRoomBehind > room_.size()) room_.resize(size + kRoomBehind);
    return room_.data();
  }
  // The string becomes its first `at` bytes and then these.
  void put(std::size_t at, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), room_for(at + bytes.size()) + at);
    size_ = at + bytes.size();
  }

  StringMemory* memory_;
  // The string is the first `size_` bytes of the room.
  std::vector<char> room_;
  std::size_t size_ = 0;
};

}  // namespace host
