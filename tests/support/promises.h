// The promises of the README's "What a run leaves", checked after a run:
// what the game folder held before it, what the run said, and what it left
// there and beside it. Every test that runs the program calls it after each
// run, through RunPromises or, from a script, the program kv_promises.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Who runs the program: a user and every group the user is in.
struct Runner {
  uid_t uid = 0;
  std::vector<gid_t> groups;
};
// This process's user and groups.
Runner this_runner();

enum class RunEnd {
  kByItself,  // the run ended by itself, after saying what it said
  kKilled,    // the run was killed, or its end cannot be told
  kCommand,   // one command of a run, handed to kvcmd on its own
};

// How the interpreter copies over a file: kvcmd puts a whole new file in
// its place; cmd.exe cuts the file and writes it in place, so a copy that
// fails or is cut short leaves a beginning of its source there.
enum class Copies { kWhole, kInPlace };

// What stood at a path, a link itself rather than what it leads to.
struct Status {
  bool exists = false;
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t nlink = 0;
  off_t size = 0;
  std::int64_t mtime = 0;  // nanoseconds
  std::string link;        // a link's text
  // A file's bytes; none for a file longer than the checker reads.
  std::optional<std::string> bytes;
  bool operator==(const Status&) const = default;
};

// The game folder and the tree beside it, as the checker looks at them.
struct Look {
  std::map<std::string, Status> folder;  // every name, as lstat finds it
  // Each name that is rune.ini but for the case of its letters, followed
  // through a link.
  std::map<std::string, Status> configurations;
  std::map<std::string, Status> beside;  // every path of the tree
};

// The tree of files that the checker keeps beside the folder, and looks at
// before and after a run: nothing outside the folder may change.
std::string tree_beside(const std::string& folder);
void plant_tree_beside(const std::string& folder);
void remove_tree_beside(const std::string& folder);

Look look_at(const std::string& folder);

// Each promise broken by a run from `before` to `after`, one line each.
std::vector<std::string> broken_promises(const std::string& folder,
                                         const Look& before, const Look& after,
                                         const Runner& runner,
                                         std::string_view output, RunEnd end,
                                         Copies copies = Copies::kWhole);

// A look kept in a folder of its own, for a later process to check
// against.
void save_look(const Look& look, const std::string& state);
Look load_look(const std::string& state);

// Before a run: plants the tree beside the folder and looks at both; the
// tree goes with the object. After it, one call checks every promise.
//   RunPromises promises(folder);
//   std::string output = run(folder);
//   promises.expect_kept(output);
class RunPromises {
 public:
  explicit RunPromises(std::string folder, Runner runner = this_runner());
  ~RunPromises();
  RunPromises(const RunPromises&) = delete;
  RunPromises& operator=(const RunPromises&) = delete;

  // Looks again, as the run will find the folder: for a test that changes
  // it after the object was made.
  void look();
  std::vector<std::string> broken(std::string_view output,
                                  RunEnd end = RunEnd::kByItself) const;
  // Fails the test with each promise broken.
  void expect_kept(std::string_view output,
                   RunEnd end = RunEnd::kByItself) const;

 private:
  std::string folder_;
  Runner runner_;
  Look before_;
};

}  // namespace testing_support
