#include "host/text_files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "host/device_errors.h"
#include "host/file_names.h"
#include "host/run_error.h"

namespace host {
namespace {

using platform::Access;
using platform::DosFailure;
using platform::DosReply;

constexpr std::size_t kTextBufferSize = 512;
constexpr std::size_t kRecordBufferSize = 128;
constexpr std::size_t kLinePiece = 255;
constexpr std::size_t kLongestLine = 32766;
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kNUL = 0x00;
constexpr char kCtrlZ = 0x1A;

bool ends_run(char c) { return c == kCR || c == kLF || c == kNUL || c == kCtrlZ; }

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// Eight bytes, the first in the lowest bits.
std::uint64_t word_at(const char* at) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return word;
}

// The bytes of the word below 20h, as every byte that ends a run of
// ordinary bytes is, each marked by its highest bit: a byte's low seven
// bits plus 60h reach 80h from 20h on, and no sum carries into the next.
std::uint64_t control_bytes(std::uint64_t word) {
  const std::uint64_t at_least_20h =
      ((word & kEachByte * 0x7F) + kEachByte * 0x60) | word;
  return ~at_least_20h & kEachByte * 0x80;
}

// The first byte from `at` on that ends a run of ordinary bytes, or `end`;
// eight bytes at a time.
const char* run_end(const char* at, const char* end) {
  for (; end - at >= 8; at += 8) {
    for (std::uint64_t controls = control_bytes(word_at(at)); controls != 0;
         controls &= controls - 1) {
      const char* control = at + std::countr_zero(controls) / 8;
      if (ends_run(*control)) return control;
    }
  }
  return std::find_if(at, end, ends_run);
}

}  // namespace

struct TextFiles::OpenFile {
  Mode mode;
  int handle;
  std::string resolved_name;
  std::vector<char> buffer;
  std::size_t fill = 0;
  std::size_t next = 0;
  bool data_left = true;
  bool cut_pending = false;
};

TextFiles::TextFiles(platform::Dos& dos, StringMemory& strings)
    : dos_(dos), strings_(strings) {}

TextFiles::~TextFiles() = default;

void TextFiles::open_for_reading(std::string_view name, int number,
                                 Where where) {
  note_call(where);
  open(name, number, Mode::kReading);
}

void TextFiles::open_for_writing(std::string_view name, int number,
                                 Where where) {
  note_call(where);
  open(name, number, Mode::kWriting);
}

void TextFiles::open_read_write(std::string_view name, int number,
                                Where where) {
  note_call(where);
  open(name, number, Mode::kReadWrite);
}

void TextFiles::open(std::string_view name, int number, Mode mode) {
  std::string resolved = resolve_name(name, dos_);
  if (number < 1 || number > kMaxFileNumber) fatal_error(kBadFileNameOrNumber);
  if (table_[number]) fatal_error(kFileAlreadyOpen);
  if (mode == Mode::kWriting &&
      std::any_of(table_.begin(), table_.end(), [&](const auto& file) {
        return file && file->resolved_name == resolved;
      }))
    fatal_error(kFileAlreadyOpen);
  int handle = open_handle(name, mode);
  try {
    std::size_t size =
        mode == Mode::kReadWrite ? kRecordBufferSize : kTextBufferSize;
    table_[number].reset(new OpenFile{mode, handle, std::move(resolved),
                                      std::vector<char>(size)});
  } catch (const std::bad_alloc&) {
    dos_.close_handle(handle);
    fatal_error(kOutOfMemory);
  }
  table_[number]->cut_pending = mode == Mode::kWriting;
}

// Opens the file as the mode asks, creating a missing one for writing and
// for reading and writing, and turns each DOS refusal into its error.
int TextFiles::open_handle(std::string_view name, Mode mode) {
  // The modes stand in the order of their DOS access codes.
  Access access = static_cast<Access>(mode);
  bool created = false;
  for (;;) {
    DosReply reply = dos_.open_file(name, access);
    if (reply.ok()) return static_cast<int>(reply.value);
    const DosFailure& failure = reply.failure;
    // A file that refuses reading and writing may still be read.
    if (failure.error == platform::kDosAccessDenied &&
        mode == Mode::kReadWrite && access != Access::kRead) {
      access = access == Access::kReadWrite ? Access::kWrite : Access::kRead;
      continue;
    }
    if (failure.error == platform::kDosFileNotFound && mode != Mode::kReading &&
        !created) {
      create(name, mode);
      created = true;
      continue;
    }
    refuse_open(failure, mode, created);
  }
}

void TextFiles::refuse_open(const DosFailure& failure, Mode mode,
                            bool created) {
  if (failure.critical) device_error_rule(failure, dos_.version());
  if (failure.error == platform::kDosAccessDenied)
    fatal_error(denial_error(failure, dos_.version()));
  if (failure.error == platform::kDosFileNotFound) fatal_error(kFileNotFound);
  if (failure.error == platform::kDosPathNotFound && !created)
    fatal_error(kPathNotFound);
  fatal_error(mode == Mode::kReading   ? kFileNotFound
              : mode == Mode::kWriting ? kTooManyFiles
                                       : kPathFileAccessError);
}

void TextFiles::own_new_files_like(std::string_view name, Where where) {
  note_call(where);
  DosReply reply = dos_.own_new_files_like(name);
  if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
}

void TextFiles::check_file_or_missing(std::string_view name, Where where) {
  note_call(where);
  DosReply reply = dos_.open_file(name, Access::kRead);
  if (!reply.ok() && reply.failure.error == platform::kDosFileNotFound) return;
  if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
  DosReply closed = dos_.close_handle(static_cast<int>(reply.value));
  if (!closed.ok()) fail(closed.failure);
}

void TextFiles::create(std::string_view name, Mode mode) {
  DosReply reply = dos_.create_file(name);
  if (!reply.ok()) {
    const DosFailure& failure = reply.failure;
    if (failure.critical) device_error_rule(failure, dos_.version());
    if (failure.error == platform::kDosFileNotFound) fatal_error(kFileNotFound);
    if (failure.error == platform::kDosAccessDenied)
      fatal_error(failure.extended == platform::kExtDirectoryFull ||
                          dos_.version().major < 3
                      ? kTooManyFiles
                      : kPathFileAccessError);
    fatal_error(mode == Mode::kWriting ? kTooManyFiles : kPathFileAccessError);
  }
  DosReply closed = dos_.close_handle(static_cast<int>(reply.value));
  if (!closed.ok()) fail(closed.failure);
}

TextFiles::OpenFile& TextFiles::open_file(int number) {
  if (number < 1 || number > kMaxFileNumber || !table_[number])
    fatal_error(kBadFileNameOrNumber);
  return *table_[number];
}

TextFiles::OpenFile& TextFiles::reading_file(int number, int wrong_mode_error) {
  OpenFile& file = open_file(number);
  if (file.mode != Mode::kReading) fatal_error(wrong_mode_error);
  return file;
}

TextFiles::OpenFile& TextFiles::writing_file(int number, int wrong_mode_error) {
  OpenFile& file = open_file(number);
  if (file.mode != Mode::kWriting) fatal_error(wrong_mode_error);
  return file;
}

std::int32_t TextFiles::file_length(int number, Where where) {
  note_call(where);
  OpenFile& file = open_file(number);
  if (file.mode == Mode::kWriting) write_out(number, file, false);
  std::int64_t position = move_pointer(file, 0, platform::SeekFrom::kCurrent);
  std::int64_t length = move_pointer(file, 0, platform::SeekFrom::kEnd);
  move_pointer(file, position, platform::SeekFrom::kStart);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
}

bool TextFiles::at_end(int number, Where where) {
  note_call(where);
  OpenFile& file = reading_file(number, kBadFileMode);
  if (take_byte(file) == kEnd) return true;
  --file.next;
  return false;
}

// A line as it is read into a string's bytes, and what that charges to the
// string memory: the line is gathered from pieces of 255 bytes, each joined
// to the bytes before it into a new string while the old one is still held,
// and the whole line is made once more from the joined pieces and the rest.
// A line that fails half-way leaves the string empty.
class TextFiles::LineBuilder {
 public:
  LineBuilder(StringMemory& strings, std::string& bytes)
      : strings_(strings), bytes_(bytes) {}
  ~LineBuilder() {
    strings_.give_back(joined_);
    if (!made_) bytes_.clear();
  }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // The byte after the longest line is error 5.
  void keep(std::string_view bytes) {
    std::size_t room = kLongestLine - bytes_.size();
    bytes_.append(bytes.data(), std::min(bytes.size(), room));
    for (; joined_ + kLinePiece <= bytes_.size(); joined_ += kLinePiece) {
      strings_.take(joined_ + kLinePiece);
      strings_.give_back(joined_);
    }
    if (bytes.size() > room) fatal_error(kIllegalFunctionCall);
  }
  // The whole line is made; then only it stays charged.
  void made() {
    strings_.take(bytes_.size());
    strings_.give_back(std::exchange(joined_, 0));
    made_ = true;
  }

 private:
  StringMemory& strings_;
  std::string& bytes_;
  std::size_t joined_ = 0;
  bool made_ = false;
};

String TextFiles::read_line(int number, Where where) {
  String line(strings_);
  read_line(number, line, where);
  return line;
}

// Runs of ordinary bytes are taken a buffer at a time; only CR, LF, NUL and
// Ctrl-Z are looked at one by one.
void TextFiles::read_line(int number, String& line, Where where) {
  note_call(where);
  OpenFile& file = reading_file(number, kInputPastEndOfFile);
  if (take_byte(file) == kEnd) fatal_error(kInputPastEndOfFile);
  --file.next;
  line.clear();
  LineBuilder builder(strings_, line.bytes_);
  for (;;) {
    keep_ordinary_run(file, builder);
    if (takes_line_end(file)) break;
    int byte = take_byte(file);
    if (byte == kEnd) break;
    if (byte == kCR) {
      take_line_feed(file);
      break;
    }
    if (byte == kLF) {
      keep_line_feeds(file, builder);
    } else if (byte != kNUL) {
      // The first byte of the next block.
      const char c = static_cast<char>(byte);
      builder.keep({&c, 1});
    }
  }
  builder.made();
}

void TextFiles::keep_ordinary_run(OpenFile& file, LineBuilder& line) {
  const char* begin = file.buffer.data() + file.next;
  const char* stop = run_end(begin, file.buffer.data() + file.fill);
  line.keep({begin, static_cast<std::size_t>(stop - begin)});
  file.next = static_cast<std::size_t>(stop - file.buffer.data());
}

// LFs in a row stay in the line, and so does one CR right after them.
void TextFiles::keep_line_feeds(OpenFile& file, LineBuilder& line) {
  int byte;
  do {
    line.keep("\n");
    byte = take_byte(file);
  } while (byte == kLF);
  if (byte == kCR)
    line.keep("\r");
  else if (byte != kEnd)
    --file.next;
}

// The common line end, CR LF in the buffer, taken at once.
bool TextFiles::takes_line_end(OpenFile& file) {
  if (!file.data_left || file.fill - file.next < 2 ||
      file.buffer[file.next] != kCR || file.buffer[file.next + 1] != kLF)
    return false;
  file.next += 2;
  return true;
}

// A CR ends the line and takes a directly following LF with it.
void TextFiles::take_line_feed(OpenFile& file) {
  int after = take_byte(file);
  if (after != kEnd && after != kLF) --file.next;
}

void TextFiles::write_line(int number, std::string_view text, Where where) {
  note_call(where);
  OpenFile& file = writing_file(number, kBadFileMode);
  store(number, file, text);
  store(number, file, "\r\n");
}

bool TextFiles::same_bytes(int first, int second, Where where) {
  note_call(where);
  OpenFile& a = reading_file(first, kBadFileMode);
  OpenFile& b = reading_file(second, kBadFileMode);
  for (;;) {
    int byte = take_raw_byte(a);
    if (byte != take_raw_byte(b)) return false;
    if (byte == kEnd) return true;
  }
}

void TextFiles::close_file(int number, Where where) {
  note_call(where);
  close(number);
}

void TextFiles::close(int number) {
  if (number < 1 || number > kMaxFileNumber || !table_[number]) return;
  OpenFile& file = *table_[number];
  if (file.mode == Mode::kWriting) write_out(number, file, true);
  int handle = file.handle;
  table_[number].reset();
  DosReply reply = dos_.close_handle(handle);
  if (!reply.ok()) fail(reply.failure);
}

void TextFiles::close_all_files() {
  for (int number = 1; number <= kMaxFileNumber; ++number)
    if (table_[number]) close(number);
}

// The next byte of the file as it stands on disk, or kEnd at its physical
// end. Reading goes through the buffer: one DOS read per 512 bytes.
inline int TextFiles::take_raw_byte(OpenFile& file) {
  if (!(file.data_left && file.next < file.fill) && !refill(file)) return kEnd;
  return static_cast<unsigned char>(file.buffer[file.next++]);
}

bool TextFiles::refill(OpenFile& file) {
  if (!file.data_left) return false;
  DosReply reply =
      dos_.read_handle(file.handle, file.buffer.data(), file.buffer.size());
  if (!reply.ok()) fail(reply.failure);
  if (reply.value == 0) {
    file.data_left = false;
    return false;
  }
  file.fill = static_cast<std::size_t>(reply.value);
  file.next = 0;
  return true;
}

// As take_raw_byte, but a Ctrl-Z ends the readable data for good; it stays
// in the buffer, so a byte can always be put back with --next.
inline int TextFiles::take_byte(OpenFile& file) {
  int byte = take_raw_byte(file);
  if (byte != kCtrlZ) return byte;
  --file.next;
  file.data_left = false;
  return kEnd;
}

// Bytes that fit into the buffer go there at once; a full buffer is
// written out only when more bytes come.
inline void TextFiles::store(int number, OpenFile& file,
                             std::string_view bytes) {
  if (bytes.size() <= file.buffer.size() - file.next) {
    std::memcpy(file.buffer.data() + file.next, bytes.data(), bytes.size());
    file.next += bytes.size();
    return;
  }
  store_in_blocks(number, file, bytes);
}

void TextFiles::store_in_blocks(int number, OpenFile& file,
                                std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.next == file.buffer.size()) write_out(number, file, false);
    std::size_t count = std::min(bytes.size(), file.buffer.size() - file.next);
    std::memcpy(file.buffer.data() + file.next, bytes.data(), count);
    file.next += count;
    bytes.remove_prefix(count);
  }
}

// The first write-out cuts the file at its start, so an existing file keeps
// its old bytes until the first block of new ones is on its way.
void TextFiles::write_out(int number, OpenFile& file, bool closing) {
  if (file.cut_pending) {
    file.cut_pending = false;
    write_handle(number, file, nullptr, 0, closing);
  }
  if (file.next > 0) {
    write_handle(number, file, file.buffer.data(), file.next, closing);
    file.next = 0;
  }
}

void TextFiles::write_handle(int number, OpenFile& file, const char* bytes,
                             std::size_t count, bool closing) {
  DosReply reply = dos_.write_handle(file.handle, bytes, count);
  bool disk_full =
      reply.ok() && static_cast<std::size_t>(reply.value) < count;
  if (reply.ok() && !disk_full) return;
  // The bytes that DOS accepted stay in the file.
  if (disk_full || closing) release(number);
  if (disk_full) fatal_error(kDiskFull);
  fail(reply.failure);
}

std::int64_t TextFiles::move_pointer(OpenFile& file, std::int64_t offset,
                                     platform::SeekFrom from) {
  DosReply reply = dos_.move_file_pointer(file.handle, offset, from);
  if (!reply.ok()) fail(reply.failure);
  return reply.value;
}

void TextFiles::release(int number) {
  dos_.close_handle(table_[number]->handle);
  table_[number].reset();
}

void TextFiles::fail(const DosFailure& failure) {
  raise_failure(failure, dos_.version());
}

}  // namespace host
