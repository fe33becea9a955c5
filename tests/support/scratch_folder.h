// A fresh folder of a test's own, removed with everything in it when the
// object goes. It is never the current directory.
#pragma once

#include <string>

namespace testing_support {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name in the folder.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testing_support
