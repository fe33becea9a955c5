/*
 * Makes a randomly named folder under the system's temporary directory and deletes it with the
 * object.
 */
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder =
        fs::temp_directory_path() / ("kv_test_" + std::to_string(random()));
    // False means the folder already exists, so another name is drawn rather than sharing it.
    if (fs::create_directory(folder)) {
      path_ = folder.string();
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Owner permissions come back first, since a folder made read-only could not be emptied.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

}  // namespace testing_support
