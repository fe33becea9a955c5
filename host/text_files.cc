#include "host/text_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "host/device_errors.h"
#include "host/file_names.h"
#include "host/run_error.h"
#include "host/run_scan.h"
#include "platform/dos_names.h"

namespace host {
namespace {

using platform::Access;
using platform::DosFailure;
using platform::DosReply;

constexpr std::size_t kTextBufferSize = 512;
// A reading or writing buffer has room behind its block for a short line:
// the start of a line read on into the next block, or a line written past
// the end of the block.
constexpr std::size_t kLineRoom = 256;
// Short lines are copied in whole pieces, the last of which may run past
// the line: into the room behind a string's bytes, or the room behind a
// buffer's.
constexpr std::size_t kCopyPiece = String::kRoomBehind;
constexpr std::size_t kBufferSize = kTextBufferSize + kLineRoom + kCopyPiece;
constexpr std::size_t kLinePiece = 255;
constexpr std::size_t kLongestLine = 32766;
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kNUL = 0x00;
constexpr char kCtrlZ = 0x1A;

// How the lines of a file are made of its bytes: of bytes, in 8-bit text,
// or of UTF-16 code units in one byte order.
struct ByteUnits {
  static constexpr std::size_t kSize = 1;
  // A char, which is compared in place.
  static char at(const char* at) { return *at; }
  static void put(char* at, unsigned unit) { *at = static_cast<char>(unit); }
  static std::size_t run_end(const char* bytes, const std::uint64_t* marks,
                             std::size_t from, std::size_t fill) {
    return host::run_end(bytes, marks, from, fill);
  }
  // The bytes of a plain line whose read_line gives at most `longest`.
  static std::size_t plain_size(std::size_t longest) { return longest; }
  static bool same_but_case(const char* at, std::size_t size,
                            std::string_view text) {
    return platform::same_but_case({at, size}, text);
  }
};

template <ByteOrder order>
struct Utf16Units {
  static constexpr ByteOrder kOrder = order;
  static constexpr std::size_t kSize = 2;
  static unsigned at(const char* at) { return unit_at<order>(at); }
  static void put(char* at, unsigned unit) { put_unit<order>(at, unit); }
  static std::size_t run_end(const char* bytes, const std::uint64_t* marks,
                             std::size_t from, std::size_t fill) {
    return unit_run_end<order>(bytes, marks, from, fill);
  }
  // A unit is at most three bytes of WTF-8.
  static std::size_t plain_size(std::size_t longest) { return longest / 3 * 2; }
  // Each unit the ASCII character of the text, but for the case of the
  // letters A to Z.
  static bool same_but_case(const char* at, std::size_t size,
                            std::string_view text) {
    if (size != 2 * text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned unit = unit_at<order>(at + 2 * i);
      if (unit >= 0x80 || platform::ascii_lower(static_cast<char>(unit)) !=
                              platform::ascii_lower(text[i]))
        return false;
    }
    return true;
  }
};

// The size of the line end that starts at `at`: two units for CR LF, one
// for an LF, none for anything else, a lone CR included. The unit at a
// reading buffer's `fill` is neither LF nor CR, so no line end is found
// there, nor one that runs past it.
template <typename Units>
inline std::size_t line_end_at(const char* at) {
  if (Units::at(at) == kCR)
    return Units::at(at + Units::kSize) == kLF ? 2 * Units::kSize : 0;
  return Units::at(at) == kLF ? Units::kSize : 0;
}

// The first piece is copied at once: most lines need no more.
void copy_in_pieces(char* to, const char* from, std::size_t size) {
  std::memcpy(to, from, kCopyPiece);
  for (std::size_t at = kCopyPiece; at < size; at += kCopyPiece)
    std::memcpy(to + at, from + at, kCopyPiece);
}

}  // namespace

struct TextFiles::OpenFile {
  Mode mode;
  int handle;
  std::string resolved_name;
  // A read-write file, which is neither read nor written, has one too.
  std::array<char, kBufferSize> buffer{};
  std::size_t fill = 0;
  std::size_t next = 0;
  bool data_left = true;
  bool cut_pending = false;
  // A writing file writes 8-bit text until it takes another encoding.
  Encoding encoding = Encoding::kEightBit;
  // Reading UTF-16: an odd byte after the last whole unit, which the next
  // block joins to a unit, and whether one was left at the end.
  char held_byte = 0;
  bool byte_held = false;
  bool odd_byte = false;
  // A comparing output: its write-outs read the file and compare, and once
  // a byte differed they read no more.
  bool comparing = false;
  bool differs = false;
  // A discarding output: a writing file whose write-outs drop their bytes.
  bool discarding = false;
  // Reading: the bytes below 20h of the buffer up to `fill`, or its code
  // units below 0020h, marked as the block comes in.
  std::array<std::uint64_t, (kTextBufferSize + kLineRoom) / kBytesPerMarks>
      marks{};
};

template <typename Action>
decltype(auto) TextFiles::in_units(Encoding encoding, Action action) {
  switch (encoding) {
    case Encoding::kUtf16LowFirst:
      return action(Utf16Units<ByteOrder::kLowFirst>{});
    case Encoding::kUtf16HighFirst:
      return action(Utf16Units<ByteOrder::kHighFirst>{});
    default:
      return action(ByteUnits{});
  }
}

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

void TextFiles::open_for_discarding(int number, Where where) {
  note_call(where);
  check_number_free(number);
  enter(number, Mode::kWriting, kNoHandle, {});
  table_[number]->discarding = true;
}

void TextFiles::open(std::string_view name, int number, Mode mode) {
  std::string resolved = checked_name(name, number, mode);
  int handle = open_handle(name, mode);
  if (mode == Mode::kReading && !within_dos(handle))
    fatal_error(kPathFileAccessError);
  enter(number, mode, handle, std::move(resolved));
}

bool TextFiles::opens_for_reading(std::string_view name, int number,
                                  Where where) {
  note_call(where);
  return opens(name, number);
}

bool TextFiles::opens_for_comparing(std::string_view name, int number,
                                    Where where) {
  note_call(where);
  if (!opens(name, number)) return false;
  OpenFile& file = *table_[number];
  file.mode = Mode::kWriting;
  file.comparing = true;
  return true;
}

// The open of a file to read that may not be there to read.
bool TextFiles::opens(std::string_view name, int number) {
  std::string resolved = checked_name(name, number, Mode::kReading);
  DosReply reply = dos_.open_file(name, Access::kRead);
  if (!reply.ok()) {
    if (reply.failure.error == platform::kDosFileNotFound) return false;
    refuse_open(reply.failure, Mode::kReading, false);
  }
  int handle = static_cast<int>(reply.value);
  if (!within_dos(handle)) return false;
  enter(number, Mode::kReading, handle, std::move(resolved));
  return true;
}

// The resolved name, for a number that is free; a file opened for writing
// may not be open already.
std::string TextFiles::checked_name(std::string_view name, int number,
                                    Mode mode) {
  std::string resolved = resolve_name(name, dos_);
  check_number_free(number);
  if (mode == Mode::kWriting &&
      std::any_of(table_.begin(), table_.end(), [&](const auto& file) {
        return file && file->resolved_name == resolved;
      }))
    fatal_error(kFileAlreadyOpen);
  return resolved;
}

void TextFiles::check_number_free(int number) {
  if (number < 1 || number > kMaxFileNumber) fatal_error(kBadFileNameOrNumber);
  if (table_[number]) fatal_error(kFileAlreadyOpen);
}

void TextFiles::enter(int number, Mode mode, int handle,
                      std::string resolved_name) {
  try {
    table_[number].reset(new OpenFile{mode, handle, std::move(resolved_name)});
  } catch (const std::bad_alloc&) {
    if (handle != kNoHandle) dos_.close_handle(handle);
    fatal_error(kOutOfMemory);
  }
  table_[number]->cut_pending = mode == Mode::kWriting;
  if (mode == Mode::kReading) table_[number]->encoding = Encoding::kUndecided;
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

// A file longer than DOS knows is no file of DOS's, and reading one could
// take longer than anyone waits: it is closed before a byte is read. A
// seek that fails raises its error.
bool TextFiles::within_dos(int handle) {
  DosReply end = dos_.move_file_pointer(handle, 0, platform::SeekFrom::kEnd);
  DosReply start =
      end.ok() ? dos_.move_file_pointer(handle, 0, platform::SeekFrom::kStart)
               : end;
  if (start.ok() && end.value <= platform::kLongestFile) return true;
  dos_.close_handle(handle);
  if (!start.ok()) fail(start.failure);
  return false;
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

bool TextFiles::is_in_folder(std::string_view name, Where where) {
  note_call(where);
  DosReply reply = dos_.look_up_name(name);
  if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
  return reply.value != 0;
}

void TextFiles::own_new_files_like(std::string_view name, Where where) {
  note_call(where);
  DosReply reply = dos_.own_new_files_like(name);
  if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
}

bool TextFiles::give_named_files_mode(std::string_view name) {
  return dos_.give_named_files_mode(name).ok();
}

void TextFiles::named_file_replaced() { dos_.named_file_replaced(); }

bool TextFiles::owned_by_stranger(int number, Where where) {
  note_call(where);
  return dos_.owned_by_stranger(open_file(number).handle);
}

bool TextFiles::is_own_file(int number, Where where) {
  note_call(where);
  DosReply reply = dos_.is_own_file(open_file(number).handle);
  if (!reply.ok()) fail(reply.failure);
  return reply.value == 1;
}

bool TextFiles::flush_file(std::string_view name) {
  return dos_.flush_file(name);
}

bool TextFiles::is_read_only(int number, Where where) {
  note_call(where);
  return dos_.is_read_only(open_file(number).handle);
}

bool TextFiles::check_file_or_missing(std::string_view name, Where where) {
  note_call(where);
  DosReply reply = dos_.open_file(name, Access::kRead);
  if (!reply.ok() && reply.failure.error == platform::kDosFileNotFound)
    return false;
  if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
  DosReply closed = dos_.close_handle(static_cast<int>(reply.value));
  if (!closed.ok()) fail(closed.failure);
  return true;
}

void TextFiles::look_before_command(std::span<const std::string_view> names,
                                    Where where) {
  note_call(where);
  for (std::string_view name : names) {
    DosReply reply = dos_.look_before_command(name);
    if (!reply.ok()) refuse_open(reply.failure, Mode::kReading, false);
  }
}

// A file that the open took for missing but that is there after all, made
// meanwhile or not found by a lookup that failed, is opened again, never
// cut: a first backup found so would be lost.
void TextFiles::create(std::string_view name, Mode mode) {
  DosReply reply = dos_.create_new_file(name);
  if (!reply.ok()) {
    const DosFailure& failure = reply.failure;
    if (failure.error == platform::kDosFileExists) return;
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
  if (file.encoding != Encoding::kEightBit) [[unlikely]]
    return !has_line_unit(file);
  return !has_unit<ByteUnits>(file);
}

bool TextFiles::odd_byte_at_end(int number, Where where) {
  note_call(where);
  return reading_file(number, kBadFileMode).odd_byte;
}

// A line as it is read into a string's bytes, and what that charges to the
// string memory: the line is gathered from pieces of 255 bytes, each joined
// to the bytes before it into a new string while the old one is still held,
// and the whole line is made once more from the joined pieces and the rest.
// A line that fails half-way leaves the string empty.
class TextFiles::LineBuilder {
 public:
  explicit LineBuilder(String& line) : strings_(line.memory()), line_(line) {}
  ~LineBuilder() {
    if (made_) return;
    strings_.give_back(joined_);
    line_.size_ = 0;
  }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  void keep(std::string_view bytes) {
    std::size_t at = line_.size_;
    line_.put(at, bytes);
    kept_up_to(at + bytes.size());
  }
  // The WTF-8 of `count` code units; a trail that follows a lead surrogate
  // kept before makes one code point with it, as in a run of units.
  template <ByteOrder order>
  void keep_units(const char* units, std::size_t count) {
    std::size_t at = line_.size_;
    char* room = line_.room_for(at + 3 * count);
    unsigned lead;
    if (count > 0 && is_trail_surrogate(unit_at<order>(units)) &&
        ends_in_lead(room + at, at, lead)) {
      at =
          put_pair_over_lead(room + at - 3, lead, unit_at<order>(units)) - room;
      units += 2;
      --count;
    }
    kept_up_to(put_wtf8<order>(room + at, units, count) - room);
  }
  // The whole line is made; then only it stays charged.
  void made() {
    strings_.take(line_.size_);
    strings_.give_back(joined_);
    made_ = true;
  }

 private:
  // The line's bytes now end at `end`; a byte after the longest line is
  // error 5, once the bytes up to it are joined.
  void kept_up_to(std::size_t end) {
    line_.size_ = std::min(end, kLongestLine);
    if (line_.size_ >= joined_ + kLinePiece) join_pieces();
    if (end > kLongestLine) fatal_error(kIllegalFunctionCall);
  }
  void join_pieces() {
    for (; joined_ + kLinePiece <= line_.size_; joined_ += kLinePiece) {
      strings_.take(joined_ + kLinePiece);
      strings_.give_back(joined_);
    }
  }

  StringMemory& strings_;
  String& line_;
  std::size_t joined_ = 0;
  bool made_ = false;
};

String TextFiles::read_line(int number, Where where) {
  String line(strings_);
  read_line(number, line, where);
  return line;
}

void TextFiles::read_line(int number, String& line, Where where) {
  note_call(where);
  OpenFile& file = reading_file(number, kInputPastEndOfFile);
  if (file.encoding != Encoding::kEightBit) [[unlikely]]
    return read_unit_line(file, line);
  read_byte_line(file, line);
}

inline void TextFiles::read_byte_line(OpenFile& file, String& line) {
  // Neither an empty buffer nor one at a Ctrl-Z holds a short line, so the
  // end, which a Ctrl-Z may mark, needs no look before one.
  if (takes_short_line(file, line)) return;
  if (!has_unit<ByteUnits>(file)) fatal_error(kInputPastEndOfFile);
  if (reads_on_behind_short_start(file) && takes_short_line(file, line))
    return;
  read_line_in_runs<ByteUnits>(file, line);
}

// A line of a file whose encoding is not yet decided, or of UTF-16 code
// units, which are taken in runs.
[[gnu::noinline]] void TextFiles::read_unit_line(OpenFile& file, String& line) {
  decide_encoding(file);
  in_units(file.encoding, [&](auto units) {
    using Units = decltype(units);
    if constexpr (Units::kSize == 1) {
      read_byte_line(file, line);
    } else {
      if (!has_unit<Units>(file)) fatal_error(kInputPastEndOfFile);
      read_line_in_runs<Units>(file, line);
    }
  });
}

// Most lines are shorter than a piece and stand in the buffer with CR LF or
// LF after them: such a line is charged once, as it is made, and taken at
// once.
inline bool TextFiles::takes_short_line(OpenFile& file, String& line) {
  const char* bytes = file.buffer.data();
  std::size_t stop = run_end(bytes, file.marks.data(), file.next, file.fill);
  std::size_t size = stop - file.next;
  std::size_t end = line_end_at<ByteUnits>(bytes + stop);
  if (size >= kLinePiece || end == 0) return false;
  const char* begin = bytes + file.next;
  file.next = stop + end;
  line.clear();
  line.memory().take(size);
  copy_in_pieces(line.room_for(size), begin, size);
  line.size_ = size;
  return true;
}

// A short line whose end is in the next block: its start moves to the front
// of the buffer and the next block is read behind it, as reading the line
// byte by byte would read it now.
[[gnu::noinline]] bool TextFiles::reads_on_behind_short_start(OpenFile& file) {
  std::size_t rest = file.fill - file.next;
  std::size_t stop =
      run_end(file.buffer.data(), file.marks.data(), file.next, file.fill);
  bool only_ordinary_bytes =
      stop == file.fill || (stop + 1 == file.fill && file.buffer[stop] == kCR);
  return rest < kLinePiece && only_ordinary_bytes && refill(file, rest);
}

// Runs of ordinary units are taken a buffer at a time; only CR, LF, NUL and
// Ctrl-Z are looked at one by one, and a Ctrl-Z that is no end mark is kept
// in the line as it is. Kept out of line, so that the common path of
// read_line stays short.
template <typename Units>
[[gnu::noinline]] void TextFiles::read_line_in_runs(OpenFile& file,
                                                    String& line) {
  line.clear();
  LineBuilder builder(line);
  for (;;) {
    keep_ordinary_run<Units>(file, builder);
    if (takes_line_end<Units>(file)) break;
    int unit = take_unit<Units>(file);
    if (unit == kEnd || unit == kLF) break;
    if (unit == kCR) {
      take_line_feed<Units>(file);
      break;
    }
    if (unit == kCtrlZ)
      builder.keep({&kCtrlZ, 1});  // the same byte in WTF-8
    else if (unit != kNUL)
      file.next -= Units::kSize;  // the first of the next block starts a run
  }
  builder.made();
}

template <typename Units>
void TextFiles::keep_ordinary_run(OpenFile& file, LineBuilder& line) {
  const char* bytes = file.buffer.data();
  std::size_t stop =
      Units::run_end(bytes, file.marks.data(), file.next, file.fill);
  if constexpr (Units::kSize == 1)
    line.keep({bytes + file.next, stop - file.next});
  else
    line.keep_units<Units::kOrder>(bytes + file.next, (stop - file.next) / 2);
  file.next = stop;
}

// The common line ends, CR LF or LF in the buffer, taken at once.
template <typename Units>
bool TextFiles::takes_line_end(OpenFile& file) {
  std::size_t end = line_end_at<Units>(file.buffer.data() + file.next);
  file.next += end;
  return end != 0;
}

// A CR ends the line and takes a directly following LF with it.
template <typename Units>
void TextFiles::take_line_feed(OpenFile& file) {
  int after = take_unit<Units>(file);
  if (after != kEnd && after != kLF) file.next -= Units::kSize;
}

void TextFiles::encode_like(int to, int from, Where where) {
  note_call(where);
  OpenFile& out = writing_file(to, kBadFileMode);
  OpenFile& in = reading_file(from, kBadFileMode);
  decide_encoding(in);
  out.encoding = in.encoding;
  in_units(out.encoding, [&](auto units) {
    using Units = decltype(units);
    if constexpr (Units::kSize == 2) store_bytes(to, out, kMark<Units::kOrder>);
  });
}

void TextFiles::write_line(int number, std::string_view text, Where where) {
  note_call(where);
  store_line(number, writing_file(number, kBadFileMode), text);
}

void TextFiles::write_line(int number, const String& text, Where where) {
  note_call(where);
  OpenFile& file = writing_file(number, kBadFileMode);
  if (file.encoding != Encoding::kEightBit) [[unlikely]]
    return store_line(number, file, text.bytes());
  std::size_t size = text.size();
  // The line and its end mostly fit into the buffer as it stands.
  if (size + 2 + kCopyPiece > kBufferSize - file.next)
    return store_line(number, file, text.bytes());
  char* at = file.buffer.data() + file.next;
  file.next += size + 2;
  copy_in_pieces(at, text.room_.data(), size);
  at[size] = kCR;
  at[size + 1] = kLF;
  if (file.next > kTextBufferSize) write_out_block(number, file);
}

// A line written past the block: the full block is written out, as storing
// its next byte would, and the bytes behind it start the next one.
[[gnu::noinline]] void TextFiles::write_out_block(int number, OpenFile& file) {
  std::size_t behind = file.next - kTextBufferSize;
  file.next = kTextBufferSize;
  write_out(number, file, false);
  char* bytes = file.buffer.data();
  copy_in_pieces(bytes, bytes + kTextBufferSize, behind);
  file.next = behind;
}

void TextFiles::copy_plain_lines(int from, int to, std::string_view unless,
                                 Where where) {
  note_call(where);
  OpenFile& in = reading_file(from, kBadFileMode);
  OpenFile& out = writing_file(to, kBadFileMode);
  if (in.encoding != Encoding::kEightBit ||
      out.encoding != Encoding::kEightBit) [[unlikely]]
    return copy_plain_units(in, out, unless);
  copy_plain<ByteUnits>(in, out, unless);
}

// Between UTF-16 files in one byte order, or from a file whose encoding is
// not yet decided.
[[gnu::noinline]] void TextFiles::copy_plain_units(OpenFile& in, OpenFile& out,
                                                   std::string_view unless) {
  decide_encoding(in);
  if (in.encoding != out.encoding) return;
  in_units(in.encoding,
           [&](auto units) { copy_plain<decltype(units)>(in, out, unless); });
}

// The plain lines are lines whose read_line gives at most `longest` bytes,
// each ended by CR LF or LF in the reading buffer, none of them `unless`,
// whose copies with CR LF end no further than the end of the writing block.
// A run that a lone CR, a NUL or a Ctrl-Z ends, ends the plain lines.
// Lines that end in CR LF are copied as they stand, as many at once as come
// in a row; an LF line is copied with the lines in front of it, and CR LF
// in place of its LF.
template <typename Units>
inline void TextFiles::copy_plain(OpenFile& in, OpenFile& out,
                                  std::string_view unless) {
  constexpr std::size_t kUnit = Units::kSize;
  std::size_t longest =
      Units::plain_size(std::min(kLinePiece - 1, strings_.room()));
  const char* bytes = in.buffer.data();
  char* copy = out.buffer.data();
  // The lines from `next` to `line` end in CR LF and wait to be copied as
  // they stand.
  std::size_t next = in.next, copy_next = out.next, line = next;
  // The copy of a line with its CR LF ends where a CR LF after the line in
  // the reading buffer would; past `last`, it would end past the block.
  std::size_t last = next + kTextBufferSize - copy_next;
  for (;;) {
    std::size_t stop = Units::run_end(bytes, in.marks.data(), line, in.fill);
    std::size_t size = stop - line;
    std::size_t end = line_end_at<Units>(bytes + stop);
    if (end == 0 || size > longest || stop + 2 * kUnit > last ||
        Units::same_but_case(bytes + line, size, unless))
      break;
    line = stop + end;
    if (end == 2 * kUnit) continue;
    std::size_t count = stop - next;
    copy_in_pieces(copy + copy_next, bytes + next, count);
    copy_next += count;
    Units::put(copy + copy_next, kCR);
    Units::put(copy + copy_next + kUnit, kLF);
    copy_next += 2 * kUnit;
    next = line;
    last -= kUnit;  // the copy is a unit longer than the line
  }
  std::memcpy(copy + copy_next, bytes + next, line - next);
  out.next = copy_next + (line - next);
  in.next = line;
}

bool TextFiles::same_bytes(int first, int second, Where where) {
  note_call(where);
  OpenFile& a = reading_file(first, kBadFileMode);
  OpenFile& b = reading_file(second, kBadFileMode);
  skip_same_bytes(a, b);
  return take_raw_byte(a) == kEnd && take_raw_byte(b) == kEnd;
}

// From the first byte that differs from the whole on, the copy may hold
// NUL bytes alone.
bool TextFiles::holds_cut_copy(int copy, int whole, Where where) {
  note_call(where);
  OpenFile& cut = reading_file(copy, kBadFileMode);
  OpenFile& full = reading_file(whole, kBadFileMode);
  skip_same_bytes(cut, full);
  int byte = take_raw_byte(cut);
  if (byte == kEnd) return take_raw_byte(full) != kEnd;
  for (; byte != kEnd; byte = take_raw_byte(cut))
    if (byte != kNUL || take_raw_byte(full) == kEnd) return false;
  return true;
}

// Takes the bytes that the two reading files hold alike from where they
// stand, a block at a time, up to the first that differs or the physical
// end of either.
void TextFiles::skip_same_bytes(OpenFile& a, OpenFile& b) {
  // Files compared byte by byte are read as bytes from then on.
  for (OpenFile* file : {&a, &b})
    if (file->encoding == Encoding::kUndecided)
      file->encoding = Encoding::kEightBit;
  for (;;) {
    if (a.next == a.fill && !refill(a)) return;
    if (b.next == b.fill && !refill(b)) return;
    std::size_t count = std::min(a.fill - a.next, b.fill - b.next);
    const char* from_a = a.buffer.data() + a.next;
    const char* from_b = b.buffer.data() + b.next;
    std::size_t same =
        std::memcmp(from_a, from_b, count) == 0
            ? count
            : static_cast<std::size_t>(
                  std::mismatch(from_a, from_a + count, from_b).first - from_a);
    a.next += same;
    b.next += same;
    if (same < count) return;
  }
}

bool TextFiles::holds_what_was_written(int number, Where where) {
  note_call(where);
  OpenFile& file = writing_file(number, kBadFileMode);
  if (!file.comparing) fatal_error(kBadFileMode);
  write_out(number, file, false);
  if (file.differs) return false;
  char after;
  DosReply reply = dos_.read_handle(file.handle, &after, 1);
  if (!reply.ok()) fail(reply.failure);
  return reply.value == 0;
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
  if (handle == kNoHandle) return;
  DosReply reply = dos_.close_handle(handle);
  if (!reply.ok()) fail(reply.failure);
}

void TextFiles::close_all_files() {
  for (int number = 1; number <= kMaxFileNumber; ++number)
    if (table_[number]) close(number);
}

// The next byte of the file as it stands on disk, or kEnd at its physical
// end. Reading goes through the buffer: one DOS read per 512 bytes.
int TextFiles::take_raw_byte(OpenFile& file) {
  if (file.next == file.fill && !refill(file)) return kEnd;
  return static_cast<unsigned char>(file.buffer[file.next++]);
}

// Reads the next block behind the `kept` bytes from `next` on, which move
// to the front. Once the readable data has ended, the buffer ends where it
// stands, so no byte of it is handed out again and the disk is not read
// any more. Kept out of line, as the other rare paths, so that the common
// paths of at_end, read_line and write_line stay short.
[[gnu::noinline]] bool TextFiles::refill(OpenFile& file, std::size_t kept) {
  if (!file.data_left) return false;
  char* bytes = file.buffer.data();
  std::memmove(bytes, bytes + file.next, kept);
  file.next = 0;
  file.fill = kept;
  DosReply reply = dos_.read_handle(file.handle, bytes + kept, kTextBufferSize);
  if (!reply.ok()) fail(reply.failure);
  file.data_left = reply.value != 0;
  file.fill += static_cast<std::size_t>(reply.value);
  bytes[file.fill] = kNUL;  // no line end behind the bytes (see line_end_at)
  for (std::size_t word = 0; word * kBytesPerMarks < file.fill; ++word)
    file.marks[word] = marks_by_16(bytes + word * kBytesPerMarks);
  return file.data_left;
}

// The first two bytes decide: the mark FF FE or FE FF makes the file UTF-16
// and is read no further; any other start is 8-bit text. A read that gives
// only one byte is followed by the next, as reading the line would.
[[gnu::noinline]] void TextFiles::decide_encoding(OpenFile& file) {
  if (file.encoding != Encoding::kUndecided) return;
  while (file.fill - file.next < 2 && refill(file, file.fill - file.next)) {
  }
  std::string_view start(file.buffer.data() + file.next,
                         std::min<std::size_t>(file.fill - file.next, 2));
  file.encoding = start == kLowFirstMark    ? Encoding::kUtf16LowFirst
                  : start == kHighFirstMark ? Encoding::kUtf16HighFirst
                                            : Encoding::kEightBit;
  in_units(file.encoding, [&](auto units) {
    using Units = decltype(units);
    if constexpr (Units::kSize == 2) {
      file.next += 2;
      take_in_units<Units::kOrder>(file);
    }
  });
}

// at_end of a file whose encoding is not yet decided, or of UTF-16.
[[gnu::noinline]] bool TextFiles::has_line_unit(OpenFile& file) {
  decide_encoding(file);
  return in_units(file.encoding,
                  [&](auto units) { return has_unit<decltype(units)>(file); });
}

// The bytes from `next` to `fill` become units, an odd byte after the last
// whole one held for the next block; the unit at the new `fill` is NUL, so
// that no line end runs past it.
template <ByteOrder order>
void TextFiles::take_in_units(OpenFile& file) {
  char* bytes = file.buffer.data();
  file.byte_held = (file.fill - file.next) % 2 != 0;
  if (file.byte_held) file.held_byte = bytes[--file.fill];
  put_unit<order>(bytes + file.fill, 0);
  for (std::size_t word = 0; word * kBytesPerMarks < file.fill; ++word)
    file.marks[word] = unit_marks_by_16<order>(bytes + word * kBytesPerMarks);
}

// As refill, in units: reads the next block behind the `kept` bytes from
// `next` on and the byte held, until a unit more stands in the buffer or the
// file ends; a byte held at the end belongs to no unit.
template <ByteOrder order>
[[gnu::noinline]] bool TextFiles::refill_units(OpenFile& file,
                                               std::size_t kept) {
  if (!file.data_left) return false;
  char* bytes = file.buffer.data();
  std::memmove(bytes, bytes + file.next, kept);
  file.next = 0;
  do {
    std::size_t held = file.byte_held ? 1 : 0;
    DosReply reply =
        dos_.read_handle(file.handle, bytes + kept + held, kTextBufferSize);
    if (!reply.ok()) fail(reply.failure);
    if (file.byte_held) bytes[kept] = file.held_byte;
    file.fill = kept + held + static_cast<std::size_t>(reply.value);
    if (reply.value == 0) {
      file.data_left = false;
      file.odd_byte = file.byte_held;
      file.fill = kept;
      put_unit<order>(bytes + kept, 0);
      return false;
    }
    take_in_units<order>(file);
  } while (file.fill == kept);
  return true;
}

template <typename Units>
inline bool TextFiles::refill_in_units(OpenFile& file, std::size_t kept) {
  if constexpr (Units::kSize == 1)
    return refill(file, kept);
  else
    return refill_units<Units::kOrder>(file, kept);
}

// Whether a unit of the readable data is next. A Ctrl-Z that is the file's
// very last unit, the end mark that DOS editors wrote, ends that data; the
// buffer ends in front of it. Any other Ctrl-Z is a unit like any other, as
// the game reads it.
template <typename Units>
inline bool TextFiles::has_unit(OpenFile& file) {
  if (file.next == file.fill && !refill_in_units<Units>(file)) return false;
  if (Units::at(file.buffer.data() + file.next) != kCtrlZ ||
      !at_end_mark<Units>(file))
    return true;
  file.fill = file.next;
  file.data_left = false;
  return false;
}

// Whether the Ctrl-Z at `next` is the last unit of the file; as the last of
// the buffer, it is kept while the next block is read behind it.
template <typename Units>
[[gnu::noinline]] bool TextFiles::at_end_mark(OpenFile& file) {
  return file.next + Units::kSize == file.fill &&
         !refill_in_units<Units>(file, Units::kSize);
}

// A unit of the readable data, or kEnd; a unit taken can always be put
// back, `next` moved back by its size.
template <typename Units>
inline int TextFiles::take_unit(OpenFile& file) {
  if (!has_unit<Units>(file)) return kEnd;
  const char* at = file.buffer.data() + file.next;
  file.next += Units::kSize;
  if constexpr (Units::kSize == 1)
    return static_cast<unsigned char>(*at);
  else
    return static_cast<int>(Units::at(at));
}

// The text, then CR LF, into the buffer as far as they fit; a full buffer
// is written out only when more bytes come.
[[gnu::noinline]] void TextFiles::store_line(int number, OpenFile& file,
                                             std::string_view text) {
  in_units(file.encoding, [&](auto units) {
    using Units = decltype(units);
    if constexpr (Units::kSize == 1) {
      store_bytes(number, file, text);
      store_bytes(number, file, "\r\n");
    } else {
      store_units<Units::kOrder>(number, file, text);
    }
  });
}

void TextFiles::store_bytes(int number, OpenFile& file,
                            std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.next == kTextBufferSize) write_out(number, file, false);
    std::size_t count = std::min(bytes.size(), kTextBufferSize - file.next);
    std::memcpy(file.buffer.data() + file.next, bytes.data(), count);
    file.next += count;
    bytes.remove_prefix(count);
  }
}

// The units of the text, then CR LF, up to a few bytes past the block at a
// time, behind which the block is written out as more bytes come.
template <ByteOrder order>
void TextFiles::store_units(int number, OpenFile& file, std::string_view text) {
  char* bytes = file.buffer.data();
  const char* at = text.data();
  const char* end = at + text.size();
  for (;;) {
    file.next = static_cast<std::size_t>(
        put_units<order>(bytes + file.next, bytes + kTextBufferSize, at, end) -
        bytes);
    if (at == end) break;
    write_out_block(number, file);
  }
  put_unit<order>(bytes + file.next, kCR);
  put_unit<order>(bytes + file.next + 2, kLF);
  file.next += 4;
  if (file.next > kTextBufferSize) write_out_block(number, file);
}

// The first write-out cuts the file at its start, so an existing file keeps
// its old bytes until the first block of new ones is on its way.
void TextFiles::write_out(int number, OpenFile& file, bool closing) {
  if (file.discarding) {
    file.next = 0;
    return;
  }
  if (file.cut_pending) {
    file.cut_pending = false;
    write_handle(number, file, nullptr, 0, closing);
  }
  if (file.next > 0) {
    if (file.comparing)
      compare_handle(number, file, file.buffer.data(), file.next, closing);
    else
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

void TextFiles::compare_handle(int number, OpenFile& file, const char* bytes,
                               std::size_t count, bool closing) {
  std::array<char, kTextBufferSize> held;
  while (count > 0 && !file.differs) {
    DosReply reply = dos_.read_handle(file.handle, held.data(),
                                      std::min(count, held.size()));
    if (!reply.ok()) {
      if (closing) release(number);
      fail(reply.failure);
    }
    auto got = static_cast<std::size_t>(reply.value);
    file.differs = got == 0 || std::memcmp(held.data(), bytes, got) != 0;
    bytes += got;
    count -= got;
  }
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
