// Text line files under file numbers 1 to 255. A written line ends with
// CR LF. On reading, a CR ends a line and takes a directly following LF
// with it, any other LF ends a line too, NUL bytes are dropped, and a
// Ctrl-Z is kept in its line unless it is the file's very last byte, its
// end mark, which is not read. Every failure raises a run-time error.
//
// A file that starts with the mark FF FE or FE FF is UTF-16, its code units
// in the order that the mark names, the low byte first or the high byte
// first, and its lines are read after the mark by the same rules in code
// units: CR, LF and CR LF end a line, a NUL unit is dropped, and a 001Ah
// unit is kept in its line, but as the very last unit it is the end mark.
// Such a line is read as WTF-8 (see host/utf16.h), and a writing file that
// takes the encoding of a UTF-16 file writes its mark and its lines in its
// units.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/call_site.h"
#include "host/string_memory.h"
#include "host/utf16.h"
#include "platform/dos.h"

namespace host {

class TextFiles {
 public:
  static constexpr int kMaxFileNumber = 255;

  TextFiles(platform::Dos& dos, StringMemory& strings);
  ~TextFiles();

  // A missing file is error 53; one longer than 2^31 - 1 bytes, error 75.
  void open_for_reading(std::string_view name, int number,
                        Where where = Where::current());
  // Creates the file when missing; an existing one keeps its bytes until
  // the first write-out, which cuts it to nothing first.
  void open_for_writing(std::string_view name, int number,
                        Where where = Where::current());
  // Creates the file when missing; never changes an existing one. A
  // read-only file opens for reading only.
  void open_read_write(std::string_view name, int number,
                       Where where = Where::current());
  // A writing file without a file, as a discarding output: what is written
  // to it goes nowhere. Nothing is opened, made or written.
  void open_for_discarding(int number, Where where = Where::current());

  // Opens the file for reading as open_for_reading does, or finds it no
  // file to read: false, with nothing open under the number, when it is
  // missing or longer than DOS knows. Other failures raise their errors.
  bool opens_for_reading(std::string_view name, int number,
                         Where where = Where::current());
  // Opens an existing file as opens_for_reading does, as a comparing
  // output: what is written to it, as to a writing file, is compared with
  // its bytes and never written.
  bool opens_for_comparing(std::string_view name, int number,
                           Where where = Where::current());
  // Whether a comparing output's file holds exactly the bytes written to it
  // so far, and nothing after them.
  bool holds_what_was_written(int number, Where where = Where::current());

  // Raises the error that opening the file for reading would raise, unless
  // the file is only missing: a folder, a device or a pipe of that name is
  // refused. True when the file is there.
  bool check_file_or_missing(std::string_view name,
                             Where where = Where::current());
  // Before a command that opens the names itself: raises the error that
  // opening a file for reading would raise when the look finds a folder,
  // or a link that the command would follow, at one of the names (error
  // 75); a file, or nothing, passes.
  void look_before_command(std::span<const std::string_view> names,
                           Where where = Where::current());

  // Whether an entry of the folder has the name, a link that leads nowhere
  // too; a name that cannot be looked up (a folder that cannot be listed,
  // two entries of the name) raises the error that opening it would.
  bool is_in_folder(std::string_view name, Where where = Where::current());

  // Names the file for whose owner the run works: in a run that may give
  // files away, the files made from now on are its owner's; every open of
  // that name must find the same file until named_file_replaced. A name
  // that cannot be looked up raises the error that opening it would.
  void own_new_files_like(std::string_view name,
                          Where where = Where::current());
  // Gives the file the named file's permission bits, as far as they let
  // nobody further into it (Dos::give_named_files_mode); false when they
  // could not be given.
  bool give_named_files_mode(std::string_view name);
  // That file was replaced on purpose: its name may lead to another file
  // from now on, but one of its owner's.
  void named_file_replaced();
  // Whether the open file belongs to someone who is neither the runner nor
  // the named file's owner.
  bool owned_by_stranger(int number, Where where = Where::current());
  // Whether the open file has the read-only mark.
  bool is_read_only(int number, Where where = Where::current());

  // Whether the open file could be one of the program's own: one that it
  // would write in place, but for a read-only mark. A file that cannot be
  // looked at raises the error of a read.
  bool is_own_file(int number, Where where = Where::current());
  // Whether what the commands wrote to the file is on disk; not when the
  // system cannot be made to put it there. Raises no error.
  bool flush_file(std::string_view name);

  // Every byte of the file, those after a Ctrl-Z too; a length that does
  // not fit stays at the largest that does.
  std::int32_t file_length(int number, Where where = Where::current());
  // True when no further line can be read; consumes nothing.
  bool at_end(int number, Where where = Where::current());
  // Whether the reading file, a UTF-16 one, has ended in an odd byte after
  // its last whole code unit, a byte of no line: known once at_end has
  // found the end.
  bool odd_byte_at_end(int number, Where where = Where::current());
  // The next line without its line end; error 62 when there is none, error
  // 5 for a line of 32,767 bytes or more (in UTF-16, of its WTF-8 form).
  String read_line(int number, Where where = Where::current());
  // The same into a line that the caller keeps, whose room is used again.
  void read_line(int number, String& line, Where where = Where::current());
  // The writing file takes the encoding of the reading file, whose first
  // block is read for it as at_end would read it: after a UTF-16 file's
  // mark it stores that mark at once and each line from then on in that
  // file's code units.
  void encode_like(int to, int from, Where where = Where::current());
  // The text unchanged, then CR LF; in UTF-16, the code units of the text
  // read as WTF-8, then CR LF.
  void write_line(int number, std::string_view text,
                  Where where = Where::current());
  // The same for a string of the string memory, whose room behind its
  // bytes lets a short one be copied at once.
  void write_line(int number, const String& text,
                  Where where = Where::current());
  // Copies lines from a reading file to a writing file as read_line and
  // write_line would one after the other, as long as that needs no read
  // and no write and cannot fail: the short lines ending in CR LF or LF that
  // stand whole in the reading buffer and fit into the writing block and
  // into the room of the string memory, up to the first that is `unless`
  // but for the case of its letters. It stops in front of the first other
  // line, which is left for read_line, and fails only on a number not open
  // in its mode. The lines copied go into no string. Between files of two
  // encodings it copies nothing.
  void copy_plain_lines(int from, int to, std::string_view unless,
                        Where where = Where::current());
  // Whether the two reading files hold the same bytes from where they
  // stand to their physical ends, Ctrl-Z bytes included. A file compared
  // so, as by holds_cut_copy, is 8-bit text from then on.
  bool same_bytes(int first, int second, Where where = Where::current());
  // Whether the first reading file, from where it stands to its physical
  // end, holds what a copy of the second cut short may leave: a beginning
  // of the second's bytes, then nothing or NUL bytes alone, no longer than
  // the second and not all of it.
  bool holds_cut_copy(int copy, int whole, Where where = Where::current());
  // Writes out what is pending and frees the number; a number that is not
  // open is left alone.
  void close_file(int number, Where where = Where::current());
  // Closes every open file. A failure frees that file first, so calling
  // this again closes the rest.
  void close_all_files();

 private:
  enum class Mode { kReading, kWriting, kReadWrite };
  // A reading file's encoding is decided by its first two bytes.
  enum class Encoding {
    kUndecided,
    kEightBit,
    kUtf16LowFirst,
    kUtf16HighFirst
  };
  struct OpenFile;
  static constexpr int kEnd = -1;
  // Calls the action with the units of the encoding's lines.
  template <typename Action>
  static decltype(auto) in_units(Encoding encoding, Action action);
  // The handle of a discarding output, which has none.
  static constexpr int kNoHandle = -1;

  void open(std::string_view name, int number, Mode mode);
  std::string checked_name(std::string_view name, int number, Mode mode);
  void check_number_free(int number);
  void enter(int number, Mode mode, int handle, std::string resolved_name);
  int open_handle(std::string_view name, Mode mode);
  bool opens(std::string_view name, int number);
  bool within_dos(int handle);
  [[noreturn]] void refuse_open(const platform::DosFailure& failure,
                                Mode mode, bool created);
  void create(std::string_view name, Mode mode);
  void close(int number);
  OpenFile& open_file(int number);
  OpenFile& reading_file(int number, int wrong_mode_error);
  OpenFile& writing_file(int number, int wrong_mode_error);

  class LineBuilder;

  int take_raw_byte(OpenFile& file);
  void skip_same_bytes(OpenFile& a, OpenFile& b);
  bool refill(OpenFile& file, std::size_t kept = 0);
  void decide_encoding(OpenFile& file);
  bool has_line_unit(OpenFile& file);
  template <ByteOrder order>
  void take_in_units(OpenFile& file);
  template <ByteOrder order>
  bool refill_units(OpenFile& file, std::size_t kept);
  template <typename Units>
  bool refill_in_units(OpenFile& file, std::size_t kept = 0);
  template <typename Units>
  bool has_unit(OpenFile& file);
  template <typename Units>
  bool at_end_mark(OpenFile& file);
  template <typename Units>
  int take_unit(OpenFile& file);
  void read_byte_line(OpenFile& file, String& line);
  void read_unit_line(OpenFile& file, String& line);
  bool takes_short_line(OpenFile& file, String& line);
  bool reads_on_behind_short_start(OpenFile& file);
  template <typename Units>
  void keep_ordinary_run(OpenFile& file, LineBuilder& line);
  template <typename Units>
  [[gnu::noinline]] void read_line_in_runs(OpenFile& file, String& line);
  template <typename Units>
  bool takes_line_end(OpenFile& file);
  template <typename Units>
  void take_line_feed(OpenFile& file);
  template <typename Units>
  void copy_plain(OpenFile& in, OpenFile& out, std::string_view unless);
  void copy_plain_units(OpenFile& in, OpenFile& out, std::string_view unless);
  void store_line(int number, OpenFile& file, std::string_view text);
  void store_bytes(int number, OpenFile& file, std::string_view bytes);
  template <ByteOrder order>
  void store_units(int number, OpenFile& file, std::string_view text);
  void write_out_block(int number, OpenFile& file);
  void write_out(int number, OpenFile& file, bool closing);
  void write_handle(int number, OpenFile& file, const char* bytes,
                    std::size_t count, bool closing);
  void compare_handle(int number, OpenFile& file, const char* bytes,
                      std::size_t count, bool closing);
  std::int64_t move_pointer(OpenFile& file, std::int64_t offset,
                            platform::SeekFrom from);
  void release(int number);
  [[noreturn]] void fail(const platform::DosFailure& failure);

  platform::Dos& dos_;
  StringMemory& strings_;
  std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1> table_;
};

}  // namespace host
