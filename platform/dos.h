// The operating system as the host services see it: the DOS function calls
// that the program relies on, with DOS error codes as their error language.
// A backend implements every call below as its contract says and maps its
// own errors onto these codes in one place; nothing else of it shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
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
  // A device failure with critical-error code C is DOS error 13h + C.
  kDosFirstCriticalError = 0x13,
  kDosFileExists = 0x50,
};

// Extended error codes: what get-extended-error tells beyond the DOS error.
enum ExtendedError : std::uint8_t {
  kExtSharingViolation = 0x20,
  kExtLockViolation = 0x21,
  kExtDirectoryFull = 0x52,
};

// Critical-error codes of device failures.
enum CriticalCode : std::uint8_t {
  kCriticalWriteProtect = 0x00,   // a read-only medium or file system
  kCriticalBadUnit = 0x01,        // no such device or unit
  kCriticalNotReady = 0x02,       // no medium in the drive
  kCriticalUnknownMedia = 0x07,   // a medium the device cannot read
  kCriticalOutOfPaper = 0x09,
  kCriticalWriteFault = 0x0A,
  kCriticalGeneralFailure = 0x0C,  // an input or output error
};

// How a call failed. A device failure has `critical` set, the error
// 13h + `critical_code`, and `character_device` when the device is not a
// disk. `extended` is the error itself unless the contract names another.
struct DosFailure {
  std::uint8_t error = kDosSuccess;  // 0 when the call succeeded
  std::uint8_t extended = 0;
  bool critical = false;
  std::uint8_t critical_code = 0;
  bool character_device = false;
};

// A refusal; its extended error is the error itself unless one is given.
inline DosFailure dos_error(std::uint8_t error, std::uint8_t extended = 0) {
  return {error, extended ? extended : error};
}

// A device failure with that critical-error code.
inline DosFailure critical_error(std::uint8_t code,
                                 bool character_device = false) {
  auto error = static_cast<std::uint8_t>(kDosFirstCriticalError + code);
  return {error, error, true, code, character_device};
}

struct DosReply {
  std::int64_t value = 0;  // a handle, a byte count or a file position
  DosFailure failure;
  bool ok() const { return failure.error == kDosSuccess; }
};

inline DosReply succeeded(std::int64_t value) { return {value, {}}; }

enum class Access : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekFrom : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// The platform's own command interpreter: its path, or none (empty); then,
// where the platform can tell, refusal says why, in a sentence for the user
// that names what failed.
struct Interpreter {
  std::string path;
  std::string refusal;
};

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

// The longest file that DOS knows, 2^31 - 1 bytes: its file positions are
// signed 32-bit numbers.
inline constexpr std::int64_t kLongestFile = 0x7FFFFFFF;

// How the system meets a failing device: the user's way, which may ask the
// user or end the program, or the program's own. Saved and put back whole;
// what it holds is the backend's business.
using FailureHandling = std::uint32_t;

// Unless a call says otherwise, every call below may also fail with a
// device failure (see DosFailure) when the disk or device gives up: a
// read-only medium, a missing unit or medium, an unreadable medium, an
// input or output error.
class Dos {
 public:
  virtual ~Dos() = default;

  // --- Files -------------------------------------------------------------
  // Names reach the backend as the program wrote them: relative to the
  // current directory unless they start with "\" or "/", components
  // separated by either, and an optional drive such as "C:" in front. The
  // backend finds a name without regard to the case of the letters A to Z;
  // a file it creates gets the name as written. A handle that the program
  // opens is never inherited by a command that it runs.

  // Opens an existing file; value: the handle. Errors:
  //   2  the file is missing and its folder exists;
  //   3  a folder on the way is missing or is a file, or the name is too
  //      long for the system;
  //   4  no handle is left;
  //   5  access denied: a read-only file opened for writing or for reading
  //      and writing, a folder, a device or a pipe (only files on disk
  //      open, and nothing waits for a pipe's other end), or a file that
  //      the system will not give;
  //      with the extended error 20h for a sharing violation (the file is
  //      in use in a way that forbids the access, such as a running
  //      program opened for writing) and 21h for a lock violation;
  //   8  not enough memory.
  // A read-only file opens for reading, for every user.
  virtual DosReply open_file(std::string_view name, Access access) = 0;
  // Makes a new, empty file; value: a handle open for writing. A file of
  // the name that is there already stays as it is, with error 50h. Errors
  // as open_file otherwise, and 5 with the extended error 52h when the
  // folder or the disk has no room for a new file.
  virtual DosReply create_new_file(std::string_view name) = 0;
  // Ends the use of the handle; the handle is free afterwards, also when
  // the close fails. Errors: 5, with 20h or 21h as for open_file.
  virtual DosReply close_handle(int handle) = 0;
  // value: the bytes read, at most count; 0 only at the physical end of
  // the file. Errors: 5, with 20h or 21h as for open_file.
  virtual DosReply read_handle(int handle, char* buffer, std::size_t count) = 0;
  // value: the bytes written. Fewer than count means that the disk is
  // full: that is no failure. A count of 0 cuts the file at its current
  // position; on a device (a printer, the null device) it does nothing.
  // Errors: 5, with 20h or 21h as for open_file.
  virtual DosReply write_handle(int handle, const char* bytes,
                                std::size_t count) = 0;
  // value: the new position, counted from the start of the file.
  // Errors: 5.
  virtual DosReply move_file_pointer(int handle, std::int64_t offset,
                                     SeekFrom from) = 0;
  // The current drive; 0 is drive A.
  virtual int current_drive() = 0;
  // The current directory of the current drive, without drive and leading
  // backslash, components joined by backslashes; empty at the root.
  virtual std::string current_directory() = 0;
  // Whether an entry of the folder has the name, found as open_file finds
  // it: value 1 when one has (a link too, whatever it leads to), 0 when the
  // folder was listed and none has. Errors: 3 the folder, or a folder on
  // the way, is missing; 5 the folder cannot be listed, or two entries have
  // the name.
  virtual DosReply look_up_name(std::string_view name) = 0;
  // The longest resolved name that the file services accept.
  virtual std::size_t max_path_length() = 0;
  // value: the device information word of the handle (DeviceBits). Fails
  // with some DOS error when the handle is not open.
  virtual DosReply device_info(int handle) = 0;
  // Whether what a command wrote to the file is on disk. Where the
  // interpreter leaves that to the system (Windows' cmd.exe), the file is
  // opened for writing for that alone and flushed; where the interpreter
  // puts every copy on disk itself (POSIX's kvcmd), nothing is done. False
  // when the file cannot be opened so or its flush fails.
  virtual bool flush_file(std::string_view name) = 0;
  // Whether the open file has the read-only mark (DOS's attribute; on POSIX
  // its owner's write bit clear, for every user); false when the system
  // cannot tell.
  virtual bool is_read_only(int handle) = 0;

  // --- The folder --------------------------------------------------------
  // One run at a time in a folder: the lock is the folder's, for every
  // program of every user that takes it, and leaves no file behind.

  // Takes the folder of the names for this program alone, waiting while
  // another program holds it, but not much longer than longest_wait; it
  // stays taken until unlock_folder or the end of the program. A command
  // that the program runs does not hold it. Errors: 3 the folder is
  // missing; 5 the system cannot lock it, with the extended error 21h when
  // it has no lock to give, and 20h when another program held it all the
  // while.
  virtual DosReply lock_folder(std::chrono::milliseconds longest_wait) = 0;
  // Gives the folder up; nothing when it is not taken.
  virtual void unlock_folder() = 0;
  // Names the file for whose owner the program works, and looks at it
  // once. Where files have owners:
  // - where the program may give files to other users (run as root), the
  //   files that it creates from then on belong to that file's owner and
  //   group (the folder's when it is missing) before a byte goes in;
  // - an existing file opens for writing only when it is already the
  //   runner's (run as root, that owner's) and no more open than the
  //   named file, for no file is ever handed to another owner;
  // - until named_file_replaced, an open of that name must find the same
  //   file (its identity on the file system), or none where none stood;
  //   else it is refused with 5.
  // Elsewhere nothing changes. Errors, everywhere: those of open_file when
  // the name cannot be looked up (a folder that is missing or cannot be
  // listed, a name that two files match); a file that is missing or
  // refused is none.
  virtual DosReply own_new_files_like(std::string_view name) = 0;
  // Gives the file of the name the named file's permission bits, so that a
  // copy of it over the named file comes out with them: where the runner
  // may, the file is put in the named file's group first; its owner keeps
  // reading and writing it, and where its group is not the named file's,
  // the bits are cut so that they let nobody in whom the named file's do
  // not. The file must be one that opens for writing. Where files have no
  // permission bits, or no file is named, nothing changes. Errors: those of
  // open_file for writing, and 5 when the bits cannot be given.
  virtual DosReply give_named_files_mode(std::string_view name) = 0;
  // The named file was replaced on purpose (copied over): from then on its
  // name opens only to a file of its owner's, or of the runner's where the
  // runner cannot give files away; else the open is refused with 5.
  virtual void named_file_replaced() = 0;
  // Whether the open file belongs to someone who is neither the runner nor
  // the owner of the named file; false where files have no owners.
  virtual bool owned_by_stranger(int handle) = 0;
  // value: 1 when the open file passes the rules by which an existing file
  // opens for writing, but for its read-only mark: a file on disk with one
  // name, the user's for whom the program works and no more open than the
  // named file; else 0. Always 1 where files have no owners. Errors: those
  // of a read when the file cannot be looked at.
  virtual DosReply is_own_file(int handle) = 0;
  // Looks at what stands at the name, for a command that opens the name
  // itself, wherever it leads: error 5 when a folder or a link (a symbolic
  // link, a mount point) stands there, which could send the command's
  // copy into another folder; a file, or nothing, passes. Other errors as
  // open_file's. The look cannot hold against a swap after it. Where the
  // platform's own interpreter refuses these itself, on what it opens
  // (kvcmd on POSIX), nothing is looked at and every name passes.
  virtual DosReply look_before_command(std::string_view name) = 0;

  // --- Commands and memory -----------------------------------------------

  // The strings "NAME=value" of the program's environment, in their order,
  // with the names spelled as DOS spells them.
  virtual std::vector<std::string> environment() = 0;
  // The platform's command interpreter, for when COMSPEC names none; the
  // same answer for the whole run.
  virtual Interpreter default_interpreter() = 0;
  // Starts the interpreter at that path in the current directory, with the
  // program's environment and standard handles, so that it carries out
  // the command line as "/C" would, or with no arguments when the line is
  // empty; returns when it has ended. Its exit code is not fetched. The
  // default interpreter is found trustworthy once more and started from
  // the very file so found, not by its path again.
  // Errors: 2 no file at the path (an empty path too), 3 a folder on the
  // way is missing, 4 no handle is left, 5 it may not be started (a folder,
  // no permission), 8 not enough memory or no room for another process,
  // 10 the environment is too large, 11 it is no program.
  virtual DosReply run_interpreter(std::string_view interpreter,
                                   std::string_view command_line) = 0;
  // The memory steps of a run: take the largest block at start-up, give
  // back what a command may need, take it back after the command. Errors:
  // 7 the memory control blocks are destroyed, 8 not enough memory, any
  // other when the block chain is damaged. They succeed on a system that
  // has no DOS memory blocks.
  virtual DosReply take_memory() = 0;
  virtual DosReply release_memory() = 0;
  virtual DosReply reclaim_memory() = 0;

  // --- System, console and keyboard --------------------------------------
  // None of these fails.

  // The DOS whose services the backend gives: 5.00, which tells the
  // extended errors.
  virtual DosVersion version() = 0;
  // Ctrl-Break checking: whether Ctrl-C and Ctrl-Break stop the program.
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;
  // Puts the program's own handling of device failures in force: a failing
  // device fails the call, without a question to the user and without
  // ending the program. Returns the handling that was in force before.
  virtual FailureHandling trap_device_failures() = 0;
  // Puts back a handling that trap_device_failures returned.
  virtual void restore_failure_handling(FailureHandling earlier) = 0;
  // Writes one character to standard output; a failure goes unnoticed.
  virtual void direct_console_output(char c) = 0;
  // Empties the keyboard type-ahead, then reads one key without echo;
  // Ctrl-C is a key like any other.
  virtual void discard_input_and_read_key() = 0;
  // The paragraph at which the program's code was loaded: the same value
  // for the whole run.
  virtual std::uint16_t load_segment() = 0;
  // The display of the console on standard output.
  virtual Display& display() = 0;

  // --- Where the program runs --------------------------------------------
  // None of these fails.

  // The file name of a program that runs from the current folder, its
  // executable file lying there ("Rune.exe"); empty when there is none.
  // Folders are the same by their identity on the file system, not by
  // their spelling. The program itself and other runs of its own file do
  // not count, nor a process that the system will not open.
  virtual std::string program_running_here() = 0;
  // Whether the console is the program's own: a window that the system
  // opened for this program alone and that closes when it ends, on the
  // interactive desktop, with standard input and output on it.
  virtual bool console_of_its_own() = 0;
};

// The platform of this build; each backend defines it. Names that do not
// start at the root are taken from the folder, and commands run in it; an
// empty folder is the program's current directory.
std::unique_ptr<Dos> make_dos(std::string folder = {});

}  // namespace platform
