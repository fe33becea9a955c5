// The operating system as the host services see it: the DOS function calls
// that the program relies on, with DOS error codes as their error language.
// Each backend maps its own errors onto these codes in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Display;

// DOS error codes.
enum DosError : std::uint8_t {
  kDosSuccess = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosArenaTrashed = 7,
  kDosNotEnoughMemory = 8,
  kDosBadEnvironment = 10,
  kDosBadFormat = 11,
  // A critical error with code C is reported as error 13h + C.
  kDosFirstCriticalError = 0x13,
};

// Extended error codes (what get-extended-error tells beyond the DOS error).
enum ExtendedError : std::uint8_t {
  kExtSharingViolation = 0x20,
  kExtLockViolation = 0x21,
  kExtDirectoryFull = 0x52,
};

// Critical-error codes, as DOS hands them to the critical-error handler.
enum CriticalCode : std::uint8_t {
  kCriticalWriteProtect = 0x00,
  kCriticalBadUnit = 0x01,
  kCriticalNotReady = 0x02,
  kCriticalUnknownMedia = 0x07,
  kCriticalOutOfPaper = 0x09,
  kCriticalWriteFault = 0x0A,
  kCriticalGeneralFailure = 0x0C,
};

struct DosFailure {
  std::uint8_t error = kDosSuccess;  // 0 when the call succeeded
  std::uint8_t extended = 0;         // the extended error of the failure
  bool critical = false;             // a device failure: critical_code applies
  std::uint8_t critical_code = 0;
  bool character_device = false;     // the failing device is not a disk
};

struct DosReply {
  std::int64_t value = 0;  // a handle, a byte count or a file position
  DosFailure failure;
  bool ok() const { return failure.error == kDosSuccess; }
};

enum class Access : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekFrom : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// Device information word of a handle (function 44h, subfunction 00h).
enum DeviceBits : std::uint16_t {
  kDeviceConsoleInput = 1 << 0,
  kDeviceConsoleOutput = 1 << 1,
  kDeviceIsCharacterDevice = 1 << 7,
};

// A handle is the console when it is a character device that is the console
// input or the console output; a file or any other device is not.
inline bool is_console(const DosReply& device_info) {
  return device_info.ok() &&
         (device_info.value & kDeviceIsCharacterDevice) != 0 &&
         (device_info.value & (kDeviceConsoleInput | kDeviceConsoleOutput)) != 0;
}

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// The saved state of an interrupt-like setting, opaque to the host.
using TrapSetting = std::uint32_t;

class Dos {
 public:
  virtual ~Dos() = default;

  // File services. Names reach the backend as the program wrote them;
  // the backend looks them up without regard to letter case.
  virtual DosReply open_file(std::string_view name, Access access) = 0;
  // Makes a new empty file (or empties an existing one); value: the handle.
  virtual DosReply create_file(std::string_view name) = 0;
  virtual DosReply close_handle(int handle) = 0;
  // value: the bytes read; 0 at the physical end of the file.
  virtual DosReply read_handle(int handle, char* buffer, std::size_t count) = 0;
  // value: the bytes written; fewer than asked means the disk is full.
  // A count of 0 cuts the file at its current position.
  virtual DosReply write_handle(int handle, const char* bytes,
                                std::size_t count) = 0;
  // value: the new position, counted from the start of the file.
  virtual DosReply move_file_pointer(int handle, std::int64_t offset,
                                     SeekFrom from) = 0;
  // 0 is drive A.
  virtual int current_drive() = 0;
  // The current directory of the current drive, without drive and leading
  // backslash, components joined by backslashes; empty at the root.
  virtual std::string current_directory() = 0;
  // The longest resolved name that the file services accept.
  virtual std::size_t max_path_length() = 0;
  // value: the device information word of the handle.
  virtual DosReply device_info(int handle) = 0;

  // Program execution and memory.
  // The strings of the program's environment block, in their order.
  virtual std::vector<std::string> environment() = 0;
  // The interpreter to start when COMSPEC is absent.
  virtual std::string default_interpreter() = 0;
  // Runs the program at path with the DOS command tail (count byte, text,
  // CR) and returns when it has ended. The program's files stay private.
  virtual DosReply execute(std::string_view path, std::string_view tail) = 0;
  // The memory steps of the run: take the largest block at start-up, give
  // back what a command may need, take it back after the command.
  virtual DosReply take_memory() = 0;
  virtual DosReply release_memory() = 0;
  virtual DosReply reclaim_memory() = 0;

  // System settings, console and termination.
  virtual DosVersion version() = 0;
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;
  // The handler of device failures; program_traps() is the program's own.
  virtual TrapSetting error_traps() = 0;
  virtual void set_error_traps(TrapSetting setting) = 0;
  virtual TrapSetting program_traps() = 0;
  // Writes one character to standard output; failures go unnoticed.
  virtual void direct_console_output(char c) = 0;
  // Empties the keyboard type-ahead, then reads one key without echo.
  virtual void discard_input_and_read_key() = 0;
  // The paragraph at which the program's code was loaded.
  virtual std::uint16_t load_segment() = 0;
  [[noreturn]] virtual void terminate(int exit_code) = 0;
  // The stop of a program that DOS 1 started: no exit code.
  [[noreturn]] virtual void stop() = 0;

  virtual Display& display() = 0;
};

}  // namespace platform
