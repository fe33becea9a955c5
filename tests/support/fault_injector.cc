/*
 * Sits between a caller and the wrapped platform and answers chosen calls with a failure. A fault
 * is armed with fail or fill_disk; each override then has due count the call and say whether the
 * armed fault hits it. One fault per kind is held, and the counts start with the object, not with
 * the arming.
 */
#include "tests/support/fault_injector.h"

namespace testing_support {

// Replaces an armed fault of the same kind, a full disk too, and leaves the count alone: armed
// with nth 2 after three such calls, a single fault never hits, while a persistent one hits the
// next call.
void FaultInjector::fail(Call call, int nth, platform::DosFailure failure,
                         bool persistent) {
  faults_[call] = {nth, failure, persistent};
}

void FaultInjector::fill_disk(int nth, bool persistent) {
  // The empty failure is never given out, because write_handle looks at disk_full first.
  faults_[Call::kWrite] = {nth, {}, persistent, true};
}

int FaultInjector::calls(Call call) const {
  auto count = counts_.find(call);
  return count == counts_.end() ? 0 : count->second;
}

const FaultInjector::Fault* FaultInjector::due(Call call) {
  // Counted even with no fault armed, so each override must get here exactly once per call.
  int count = ++counts_[call];
  auto fault = faults_.find(call);
  if (fault == faults_.end()) return nullptr;
  const Fault& f = fault->second;
  // With nth 3, a persistent fault hits calls 3, 4, 5 and on, a single one only call 3.
  bool hits = f.persistent ? count >= f.nth : count == f.nth;
  return hits ? &f : nullptr;
}

template <class Forward>
platform::DosReply FaultInjector::unless_due(Call call, Forward forward) {
  if (const Fault* fault = due(call)) return {0, fault->failure};
  return forward();
}

platform::DosReply FaultInjector::open_file(std::string_view name,
                                            platform::Access access) {
  return unless_due(Call::kOpen,
                    [&] { return DosWrapper::open_file(name, access); });
}

platform::DosReply FaultInjector::create_new_file(std::string_view name) {
  return unless_due(Call::kCreate,
                    [&] { return DosWrapper::create_new_file(name); });
}

// A failing close still gives the handle up, as a close does.
platform::DosReply FaultInjector::close_handle(int handle) {
  platform::DosReply reply = DosWrapper::close_handle(handle);
  return unless_due(Call::kClose, [&] { return reply; });
}

platform::DosReply FaultInjector::read_handle(int handle, char* buffer,
                                              std::size_t count) {
  return unless_due(Call::kRead, [&] {
    return DosWrapper::read_handle(handle, buffer, count);
  });
}

platform::DosReply FaultInjector::write_handle(int handle, const char* bytes,
                                               std::size_t count) {
  // Not through unless_due, since a full disk still forwards part of the write.
  const Fault* fault = due(Call::kWrite);
  if (!fault) return DosWrapper::write_handle(handle, bytes, count);
  if (!fault->disk_full) return {0, fault->failure};
  // The half is rounded down: of 7 bytes 3 are put, of 1 byte none.
  return DosWrapper::write_handle(handle, bytes, count / 2);
}

platform::DosReply FaultInjector::move_file_pointer(int handle,
                                                    std::int64_t offset,
                                                    platform::SeekFrom from) {
  return unless_due(Call::kSeek, [&] {
    return DosWrapper::move_file_pointer(handle, offset, from);
  });
}

platform::DosReply FaultInjector::run_interpreter(
    std::string_view interpreter, std::string_view command_line) {
  return unless_due(Call::kRunInterpreter, [&] {
    return DosWrapper::run_interpreter(interpreter, command_line);
  });
}

platform::DosReply FaultInjector::lock_folder(
    std::chrono::milliseconds longest_wait) {
  return unless_due(Call::kLockFolder,
                    [&] { return DosWrapper::lock_folder(longest_wait); });
}

}  // namespace testing_support
