// What the tests share: a scratch folder, whole-file reads and writes, the
// real program as a process, and a DOS that forwards to the real POSIX
// backend but can be told to fail a chosen call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/posix_dos.h"

namespace testing_support {

// A fresh folder that is the current directory while the object lives.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// The names in the folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);
void make_read_only(const std::string& path);

struct ProgramRun {
  std::string output;  // standard output and standard error, as written
  int exit_code = -1;
};

// Runs the program in folder, its standard input from /dev/null and its
// standard output into a pipe, with the variables in set added to the
// environment and those in unset taken out.
ProgramRun run_program(const std::vector<std::string>& arguments,
                       const std::string& folder,
                       const std::map<std::string, std::string>& set = {},
                       const std::vector<std::string>& unset = {});

// A screen of 80 x 25 cells that keeps what is written on it, a row a line.
class ScriptedScreen : public platform::Display {
 public:
  std::vector<std::string> rows = std::vector<std::string>(25);
  platform::CellPosition position{1, 1};

  bool attach() override { return true; }
  platform::TextMode mode() override { return {}; }
  void set_text_mode(int) override {}
  platform::CellPosition cursor() override { return position; }
  platform::CursorShape cursor_shape() override {
    return platform::kNormalCursor;
  }
  void place_cursor(platform::CellPosition at, platform::CursorShape) override {
    position = at;
  }
  void write_cells(platform::CellPosition at, std::string_view text,
                   std::uint8_t) override;
  void scroll_up(int top, int bottom, std::uint8_t) override;
  // The rows that hold anything, without trailing blanks.
  std::string text() const;
};

// The calls that ScriptedDos can fail.
enum class Call { kOpen, kCreate, kClose, kRead, kWrite, kSeek, kExecute };

// Forwards every call to the real POSIX backend, except what it is told:
// the nth call of a kind fails with a chosen failure (once, or from then on),
// the DOS version, the device information of the standard handles, the
// display (a scripted screen), and the end of the run, which throws
// Terminated instead of exiting. What goes to standard output (console
// writes and the report alike) and key reads are recorded instead.
class ScriptedDos : public platform::posix::PosixDos {
 public:
  struct Terminated {
    int exit_code;
    bool stopped;
  };

  void fail(Call call, int nth, platform::DosFailure failure,
            bool persistent = false);
  platform::DosVersion version_reported{5, 0};
  std::int64_t standard_input_info = 0;   // a file
  std::int64_t standard_output_info = 0;  // a file
  std::string standard_output;
  int keys_read = 0;
  std::vector<std::string> commands_run;  // the tails handed to execute
  std::optional<std::vector<std::string>> environment_strings;

  platform::DosReply open_file(std::string_view name,
                               platform::Access access) override;
  platform::DosReply create_file(std::string_view name) override;
  platform::DosReply close_handle(int handle) override;
  platform::DosReply read_handle(int handle, char* buffer,
                                 std::size_t count) override;
  platform::DosReply write_handle(int handle, const char* bytes,
                                  std::size_t count) override;
  platform::DosReply move_file_pointer(int handle, std::int64_t offset,
                                       platform::SeekFrom from) override;
  platform::DosReply device_info(int handle) override;
  std::vector<std::string> environment() override;
  platform::DosReply execute(std::string_view path,
                             std::string_view tail) override;
  platform::DosVersion version() override { return version_reported; }
  void direct_console_output(char c) override { standard_output += c; }
  void discard_input_and_read_key() override { ++keys_read; }
  [[noreturn]] void terminate(int exit_code) override {
    throw Terminated{exit_code, false};
  }
  [[noreturn]] void stop() override { throw Terminated{0, true}; }
  platform::Display& display() override { return screen; }

  ScriptedScreen screen;

 private:
  struct Fault {
    int nth;
    platform::DosFailure failure;
    bool persistent;
  };
  // The failure for this call, if one is due.
  const platform::DosFailure* due(Call call);

  std::map<Call, Fault> faults_;
  std::map<Call, int> counts_;
};

platform::DosFailure dos_error(std::uint8_t error, std::uint8_t extended = 0);
platform::DosFailure critical_error(std::uint8_t code,
                                    bool character_device = false);

}  // namespace testing_support
