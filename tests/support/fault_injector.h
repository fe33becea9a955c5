// A platform that forwards to another one but fails a chosen call: the nth
// call of a kind fails with a chosen failure, once or from then on.
#pragma once

#include <map>

#include "tests/support/dos_wrapper.h"

namespace testing_support {

// The calls that a FaultInjector counts and can fail.
enum class Call {
  kOpen,
  kCreate,
  kClose,
  kRead,
  kWrite,
  kSeek,
  kRunInterpreter,
  kLockFolder,
};

class FaultInjector : public DosWrapper {
 public:
  using DosWrapper::DosWrapper;

  void fail(Call call, int nth, platform::DosFailure failure,
            bool persistent = false);
  // The nth write, or every write from it on, finds the disk full: it puts
  // half of its bytes and says so.
  void fill_disk(int nth, bool persistent = false);
  // How many calls of the kind were made so far.
  int calls(Call call) const;

  platform::DosReply open_file(std::string_view name,
                               platform::Access access) override;
  platform::DosReply create_new_file(std::string_view name) override;
  platform::DosReply close_handle(int handle) override;
  platform::DosReply read_handle(int handle, char* buffer,
                                 std::size_t count) override;
  platform::DosReply write_handle(int handle, const char* bytes,
                                  std::size_t count) override;
  platform::DosReply move_file_pointer(int handle, std::int64_t offset,
                                       platform::SeekFrom from) override;
  platform::DosReply run_interpreter(std::string_view interpreter,
                                     std::string_view command_line) override;
  platform::DosReply lock_folder(
      std::chrono::milliseconds longest_wait) override;

 private:
  struct Fault {
    int nth;
    platform::DosFailure failure;
    bool persistent;
    bool disk_full = false;
  };
  // Counts the call; the fault to give instead of making it, if one is due.
  const Fault* due(Call call);
  template <class Forward>
  platform::DosReply unless_due(Call call, Forward forward);

  std::map<Call, Fault> faults_;
  std::map<Call, int> counts_;
};

}  // namespace testing_support
