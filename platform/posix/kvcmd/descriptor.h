// A file descriptor that is closed when the object goes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kvcmd {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes it now; 0, or the errno of the failure.
  int close_now() {
    int error = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    return error;
  }

 private:
  int fd_ = -1;
};

}  // namespace kvcmd
