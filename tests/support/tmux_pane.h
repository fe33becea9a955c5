// What the terminal tests share: a tmux pane on a tmux server of its own,
// shell quoting, a shell command's output and waiting for a condition.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// The text in single quotes, as the shell reads it back.
std::string quoted(const std::string& text);
// What the shell command writes on its standard output.
std::string output_of(const std::string& command);
// Whether the condition came true, asked every 20 ms for up to the
// patience given.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = std::chrono::seconds(5));
// Whether the file came to exist within the patience of eventually().
bool appears(const std::string& path);

// Ends the test whose pane did not start: a skip where the machine may lack
// a terminal, a failure where KV_REQUIRE_TERMINAL=1 says that it has one (as
// scripts/test does). Use as `return tmux_did_not_start();`.
void tmux_did_not_start();

// A tmux server of its own, with its socket and configuration in the folder,
// showing one pane of the given size; the server is gone with the object.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& folder, int columns = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Whether the server came up, running the shell command in the pane.
  bool start(const std::string& command);
  // The pane's rows, a line each, without their trailing blanks.
  std::string screen();
  // Row and column counted from 1, then "shown" or "hidden", and a line end.
  std::string cursor();
  // Types the key, as tmux send-keys names it, into the pane.
  void send_key(const std::string& key);

 private:
  std::string tmux_;
  int columns_;
  int rows_;
  bool running_ = false;
};

}  // namespace testing_support
