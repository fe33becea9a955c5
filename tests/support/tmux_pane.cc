/*
 * Drives tmux through shell command lines and reads back what they print. Each TmuxPane call adds
 * its subcommand to one prefix, tmux_, which names the socket and configuration in the folder, so
 * that they all reach the same server. The constructor only writes the configuration; start()
 * brings the server up and notes in running_ whether the destructor has one to kill.
 */
#include "tests/support/tmux_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/files.h"

namespace testing_support {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    // Nothing can be escaped within single quotes, so a quote ends the quoted text, adds an
    // escaped quote and opens the text again: it's becomes 'it'\''s'.
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return result + "'";
}

std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[256];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    text.append(chunk, got);
  }
  ::pclose(pipe);
  return text;
}

bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    // Looked at only after the condition failed, so it is asked at least once, even with no
    // patience at all.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

bool appears(const std::string& path) {
  return eventually([&] { return file_exists(path); });
}

void tmux_did_not_start() {
  const char* required = std::getenv("KV_REQUIRE_TERMINAL");
  if (required != nullptr && std::string(required) == "1")
    FAIL() << "tmux could not start, and KV_REQUIRE_TERMINAL=1 needs it";
  GTEST_SKIP() << "tmux could not start";
}

TmuxPane::TmuxPane(const std::string& folder, int columns, int rows)
    : tmux_("env -u TMUX tmux -S " + quoted(folder + "/tmux.socket") + " -f " +
            quoted(folder + "/tmux.conf")),
      columns_(columns),
      rows_(rows) {
  // tmux reads this as its server starts, so it must be there before start(). A status line would
  // take a row from the pane.
  write_file(folder + "/tmux.conf",
             "set -g status off\nset -g default-shell /bin/sh\n");
}

TmuxPane::~TmuxPane() {
  if (running_) output_of(tmux_ + " kill-server 2>&1");
}

bool TmuxPane::start(const std::string& command) {
  running_ =
      std::system((tmux_ + " new-session -d -x " + std::to_string(columns_) +
                   " -y " + std::to_string(rows_) + " " + quoted(command) +
                   " >/dev/null 2>&1")
                      .c_str()) == 0;
  return running_;
}

std::string TmuxPane::screen() { return output_of(tmux_ + " capture-pane -p"); }

std::string TmuxPane::cursor() {
  // tmux counts from 0, hence the added 1: cursor_y 4 and cursor_x 31 come out as 5,32.
  return output_of(tmux_ +
                   " display-message -p "
                   "'#{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1} "
                   "#{?cursor_flag,shown,hidden}'");
}

void TmuxPane::send_key(const std::string& key) {
  output_of(tmux_ + " send-keys " + quoted(key));
}

}  // namespace testing_support
