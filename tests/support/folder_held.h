// The lock of a folder, held as a run of the program holds it while it
// works there.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace testing_support {

// A descriptor of the folder with its lock, as another run would hold it.
class FolderHeld {
 public:
  explicit FolderHeld(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~FolderHeld() { close(fd_); }
  FolderHeld(const FolderHeld&) = delete;
  FolderHeld& operator=(const FolderHeld&) = delete;

 private:
  int fd_;
};

}  // namespace testing_support
