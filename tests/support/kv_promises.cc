// The checker of what a run leaves, for the scripts that run the program
// (bench/concurrency, bench/wine-sweep):
//   kv_promises look FOLDER STATE
//     before a run: plants the tree beside FOLDER and keeps what it and
//     FOLDER hold in the new folder STATE
//   kv_promises check FOLDER STATE [--killed | --command] [--in-place]
//                     [OUTPUT...]
//     after it: prints each promise that the run broke, one a line (with
//     the file's name in front when several outputs are given, one for
//     each of several runs from the same start), removes the tree, and
//     exits 1 when any was broken. OUTPUT: a file that holds what the run
//     said; none for a run that said nothing. --killed: the run was
//     killed; --command: a command of a run, handed to kvcmd on its own;
//     --in-place: the interpreter copies in place (cmd.exe).
// The runner is this process's user.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/promises.h"

namespace {

using testing_support::Copies;
using testing_support::RunEnd;

int usage() {
  std::fputs(
      "usage: kv_promises look FOLDER STATE\n"
      "       kv_promises check FOLDER STATE [--killed | --command] "
      "[--in-place] [OUTPUT...]\n",
      stderr);
  return 2;
}

int check(const std::string& folder, const std::string& state, RunEnd end,
          Copies copies, const std::vector<std::string>& outputs) {
  testing_support::Look before = testing_support::load_look(state);
  testing_support::Look after = testing_support::look_at(folder);
  testing_support::Runner runner = testing_support::this_runner();
  std::vector<std::string> runs = outputs;
  if (runs.empty()) runs.push_back({});
  bool kept = true;
  for (const std::string& output : runs) {
    std::string said = output.empty() ? "" : testing_support::read_file(output);
    for (const std::string& line : testing_support::broken_promises(
             folder, before, after, runner, said, end, copies)) {
      if (outputs.size() > 1) std::printf("%s: ", output.c_str());
      std::printf("%s\n", line.c_str());
      kept = false;
    }
  }
  testing_support::remove_tree_beside(folder);
  return kept ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 3 && words[0] == "look") {
    testing_support::plant_tree_beside(words[1]);
    testing_support::save_look(testing_support::look_at(words[1]), words[2]);
    return 0;
  }
  if (words.size() < 3 || words[0] != "check") return usage();
  RunEnd end = RunEnd::kByItself;
  Copies copies = Copies::kWhole;
  std::size_t first_output = 3;
  if (words.size() > first_output && words[first_output] == "--killed") {
    end = RunEnd::kKilled;
    ++first_output;
  } else if (words.size() > first_output && words[first_output] == "--command") {
    end = RunEnd::kCommand;
    ++first_output;
  }
  if (words.size() > first_output && words[first_output] == "--in-place") {
    copies = Copies::kInPlace;
    ++first_output;
  }
  return check(words[1], words[2], end, copies,
               {words.begin() + first_output, words.end()});
}
