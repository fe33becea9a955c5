/*
 * Checks numbered text files against real files in a scratch folder: which lines a byte sequence
 * gives, which bytes a written line leaves, how many 512-byte reads and writes that takes, and
 * which run-time error number a refusal raises. Calls pass from TextFiles through a wrapper that
 * records them and a layer that can fail the nth call of a kind, down to the real backend. Tables
 * of byte sequences are shared by the tests that read and copy, so one row checks several paths.
 * Written lines wait in a buffer, so a close or a length query comes before a look at their bytes.
 * Separate tables drive the scans that find where a run of ordinary bytes ends.
 */
#include "host/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/call_site.h"
#include "host/run_error.h"
#include "host/run_scan.h"
#include "host/string_memory.h"
#include "platform/dos_names.h"
#include "tests/support/configurations.h"
#include "tests/support/double_stack.h"
#include "tests/support/files.h"
#include "tests/support/run_errors.h"
#include "tests/support/scratch_folder.h"

namespace {

using host::StringMemory;
using host::TextFiles;
using platform::Access;
using platform::DosFailure;
using platform::DosReply;
using platform::DosVersion;
using platform::critical_error;
using platform::dos_error;
using testing_support::Call;
using testing_support::close_every_file;
using testing_support::error_of;
using testing_support::units_in;
using testing_support::units_of_wtf8;
using testing_support::utf16;
using testing_support::file_exists;
using testing_support::folder_names;
using testing_support::make_read_only;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::write_file;
using Lines = std::vector<std::string>;

const std::string CR = "\r";
const std::string LF = "\n";
const std::string CRLF = "\r\n";
// Built from a count and a character, because a literal holding only a NUL would turn into an
// empty string and the rows that need the byte would lose it.
const std::string NUL(1, '\0');
const std::string CTRL_Z = "\x1a";


// A record of the file calls made through it; it can also play a disk that
// has room for only so many more bytes.
class CountingDos : public testing_support::DosWrapper {
 public:
  using DosWrapper::DosWrapper;

  // Holds the access of each open in the order asked, refused ones included, so the retries of
  // open_read_write can be read from it.
  std::vector<Access> opens;
  int creates = 0;
  int reads = 0;
  std::vector<std::size_t> writes;  // the count asked for in each write
  // Each read and write, with the line of the noted call it was made in.
  std::vector<std::string> calls;
  // Includes the close of a file that was just created: a writing open of a missing file creates
  // it, closes it and opens it again. Tests that want only a file's own close take the difference
  // from an earlier value.
  int closes = 0;
  // Bytes the played disk still has room for, counted down by write_handle. Without a value there
  // is no limit and writes pass through whole.
  std::optional<std::size_t> disk_room;

  // The access is noted before the call is passed on, so an open that fails further down is in the
  // list as well.
  DosReply open_file(std::string_view name, Access access) override {
    opens.push_back(access);
    return DosWrapper::open_file(name, access);
  }
  DosReply create_new_file(std::string_view name) override {
    ++creates;
    return DosWrapper::create_new_file(name);
  }
  // The note carries the line of the latest noted call, so the lists of two runs are equal only if
  // the same reads happen within calls from the same places, not merely equally often.
  DosReply read_handle(int handle, char* buffer, std::size_t count) override {
    ++reads;
    calls.push_back("read at line " + std::to_string(host::latest_call.line()));
    return DosWrapper::read_handle(handle, buffer, count);
  }
  DosReply write_handle(int handle, const char* bytes,
                        std::size_t count) override {
    // The count noted is the one asked for, not the one written; a block cut short by a full disk
    // still shows as 512 here.
    writes.push_back(count);
    calls.push_back("write " + std::to_string(count) + " at line " +
                    std::to_string(host::latest_call.line()));
    // Only a write that carries bytes uses up room. A count of zero is the cut, which ends the
    // file at its present place, and it must get through even when the disk is full.
    if (disk_room && count > 0) {
      // Takes what still fits, as a full disk does. With 188 bytes of room, a block of 512 goes
      // down as 188 bytes, and the caller can tell only from the smaller count in the reply, since
      // no failure is set.
      std::size_t fits = std::min(count, *disk_room);
      *disk_room -= fits;
      // Answers zero bytes written without a failure and keeps the call from the backend. Passed
      // on, a write of zero bytes would be a cut and would shorten the file that the test is about
      // to examine.
      if (fits == 0) return {0, {}};
      return DosWrapper::write_handle(handle, bytes, fits);
    }
    return DosWrapper::write_handle(handle, bytes, count);
  }
  DosReply close_handle(int handle) override {
    ++closes;
    return DosWrapper::close_handle(handle);
  }

  // Counts the writes that carry bytes. The cut is left out so that the result can be held against
  // the size of the file: 513 bytes must give 2.
  std::size_t data_writes() const {
    return static_cast<std::size_t>(
        std::count_if(writes.begin(), writes.end(),
                      [](std::size_t count) { return count > 0; }));
  }
  // Counts the writes of zero bytes. A writing file is expected to make one of them however many
  // lines follow, and also when no line follows.
  std::size_t cuts() const {
    return static_cast<std::size_t>(
        std::count(writes.begin(), writes.end(), std::size_t{0}));
  }
};

// The real backend in a folder, with the record of calls on the outside.
using FileDos = testing_support::DoubleStack<CountingDos>;

// Lets a table row choose the way a file is opened. TextFilesTest::open turns the value into the
// call, and opening_name turns it into the text of a trace.
enum class Opening { kReading, kWriting, kReadWrite };

const char* opening_name(Opening how) {
  switch (how) {
    case Opening::kReading:
      return "open_for_reading";
    case Opening::kWriting:
      return "open_for_writing";
    case Opening::kReadWrite:
      return "open_read_write";
  }
  // Reached only by a value outside the enumeration. It is here because a function with a result
  // must not run off its end.
  return "?";
}

// Gives each test an empty folder, the recording backend and one set of file numbers. The order of
// the members matters: files refers to dos and strings, and test_dos works in the folder, so each
// is built after what it needs and destroyed before it.
class TextFilesTest : public testing::Test {
 protected:
  // Runs while the members still exist, so files that a test leaves open are closed through a live
  // backend and before the folder goes away.
  ~TextFilesTest() override { close_every_file(files); }

  // Makes one table usable for the three ways of opening. An error passes straight through to the
  // caller, which wraps the call in error_of.
  void open(Opening how, const std::string& name, int number) {
    switch (how) {
      case Opening::kReading:
        return files.open_for_reading(name, number);
      case Opening::kWriting:
        return files.open_for_writing(name, number);
      case Opening::kReadWrite:
        return files.open_read_write(name, number);
    }
  }

  // Every line that at_end lets read_line give.
  Lines lines_of(int number) {
    // The loop also stops at 100,000 lines, so an at_end that fails to turn true makes a test fail
    // instead of hang. Each line is copied into a std::string, since the string that read_line
    // returns lives only until the end of its statement.
    Lines lines;
    while (!files.at_end(number) && lines.size() < 100000)
      lines.emplace_back(files.read_line(number).bytes());
    return lines;
  }

  // write_line of the text itself, or of the text as a string of the string
  // memory, whose short lines take a way of their own.
  void write_text(bool as_string, int number, const std::string& text) {
    // The text itself takes one overload of write_line; otherwise the text is first put into the
    // string memory and the other overload is chosen. Tests run both ways and expect the same
    // bytes.
    if (!as_string) return files.write_line(number, text);
    host::String line(strings, text);
    files.write_line(number, line);
  }

  // The lines of a file holding exactly these bytes, read with at_end and
  // read_line; checks that the end stays the end.
  Lines read_back(const std::string& bytes) {
    // The same file name and number 1 serve each call, so number 1 must be free on entry; it is
    // free again on return, and t.txt is left holding these bytes.
    write_file(folder / "t.txt", bytes);
    files.open_for_reading("t.txt", 1);
    Lines lines = lines_of(1);
    EXPECT_TRUE(files.at_end(1));
    // Reading on at the end gives error 62, and at_end is asked again afterwards because the
    // failed read must not move the file off its end.
    EXPECT_EQ(error_of([&] { files.read_line(1); }), 62);
    EXPECT_TRUE(files.at_end(1));
    files.close_file(1);
    return lines;
  }

  // What the comparison answers of two reading files with these bytes.
  bool compared(const std::string& first, const std::string& second,
                const std::function<bool(int, int)>& compare) {
    // Number 1 holds the first bytes and number 2 the second, and compare gets them in that order.
    // The order counts for holds_cut_copy, where one file is the copy and the other the whole.
    write_file(folder / "a.txt", first);
    write_file(folder / "b.txt", second);
    files.open_for_reading("a.txt", 1);
    files.open_for_reading("b.txt", 2);
    bool answer = compare(1, 2);
    files.close_file(1);
    files.close_file(2);
    return answer;
  }

  // The scratch folder is declared first because the backend below takes its path; the reference
  // dos is a short way to the recording wrapper inside the stack.
  ScratchFolder folder;
  FileDos test_dos{folder.path()};
  CountingDos& dos = test_dos.dos;
  StringMemory strings;
  TextFiles files{dos, strings};
};

// --- Reading ---------------------------------------------------------------

struct ReadCase {
  std::string what;
  std::string bytes;
  Lines lines;
};

// Fixes the rules of 8-bit lines. A CR ends a line and takes one LF behind it, an LF alone ends a
// line, NULs are dropped, and a Ctrl-Z is the end mark only as the very last byte. So A LF CR B
// gives A, an empty line and B, and A CR NUL LF B gives the same, since the NUL parts the CR from
// its LF.
std::vector<ReadCase> read_cases() {
  // The lengths place a byte at the edge of the 512-byte buffer. After 511 bytes a CR is byte 512,
  // the last of the first block, and its LF is the first of the next; after 510 bytes CR and LF
  // both fit in the first block.
  const std::string x300(300, 'x');
  const std::string x511(511, 'x');
  const std::string x510(510, 'x');
  // 400 lines of 27 to 29 bytes with their ends make 11,490 bytes, so the row runs over 23 blocks
  // and lines are cut at many different places.
  Lines many;
  std::string many_bytes;
  for (int i = 0; i < 400; ++i) {
    many.push_back("Line number " + std::to_string(i) + " of the file");
    many_bytes += many.back() + CRLF;
  }
  return {
      {"empty file", "", {}},
      {"A CR LF B CR LF", "A" + CRLF + "B" + CRLF, {"A", "B"}},
      {"last line without line end", "A" + CRLF + "B", {"A", "B"}},
      {"A CR at the very end", "A" + CR, {"A"}},
      {"A CR CR LF B", "A" + CR + CR + LF + "B", {"A", "", "B"}},
      {"A CR B: the byte after the CR is put back", "A" + CR + "B",
       {"A", "B"}},
      {"lines ended by LF alone", "A" + LF + "B" + LF, {"A", "B"}},
      {"an LF at the very end", "A" + LF, {"A"}},
      {"A LF CR B CR LF: the CR after an LF ends an empty line",
       "A" + LF + CR + "B" + CRLF, {"A", "", "B"}},
      {"A LF CR CR LF: two empty lines", "A" + LF + CR + CR + LF,
       {"A", "", ""}},
      {"A CR LF LF B: the CR takes one LF only", "A" + CRLF + LF + "B",
       {"A", "", "B"}},
      {"several LFs, then one CR", "A" + LF + LF + LF + CR + "B" + CRLF,
       {"A", "", "", "", "B"}},
      {"LF CR LF: an LF, then CR LF", "A" + LF + CR + LF + "B" + CRLF,
       {"A", "", "B"}},
      {"LF first in the file", LF + "A" + CRLF, {"", "A"}},
      {"CR LF and LF lines mixed",
       "A" + LF + "B" + CRLF + "C" + LF + LF + "D" + CR + "E",
       {"A", "B", "C", "", "D", "E"}},
      {"Ctrl-Z in the middle is kept in its line",
       "A" + CTRL_Z + "B" + CRLF, {"A" + CTRL_Z + "B"}},
      {"Ctrl-Z as the first byte", CTRL_Z + "A" + CRLF, {CTRL_Z + "A"}},
      {"Ctrl-Z right after a line end", "A" + CRLF + CTRL_Z + "B" + CRLF,
       {"A", CTRL_Z + "B"}},
      {"Ctrl-Z right after a CR", "A" + CR + CTRL_Z + LF + "B",
       {"A", CTRL_Z, "B"}},
      {"Ctrl-Z right after an LF", "A" + LF + CTRL_Z + "B",
       {"A", CTRL_Z + "B"}},
      {"Ctrl-Z as the last byte is the end mark", "A" + CRLF + CTRL_Z, {"A"}},
      {"Ctrl-Z as the last byte of a line without its end", "A" + CTRL_Z,
       {"A"}},
      {"two Ctrl-Z at the end: the first is kept", "A" + CTRL_Z + CTRL_Z,
       {"A" + CTRL_Z}},
      {"a file of one Ctrl-Z", CTRL_Z, {}},
      {"NUL dropped", "A" + NUL + "B" + CRLF, {"AB"}},
      {"several NULs dropped", NUL + "A" + NUL + NUL + "B" + NUL + CRLF,
       {"AB"}},
      {"single NUL after the last line end", "A" + CRLF + NUL, {"A", ""}},
      {"a file of one NUL", NUL, {""}},
      {"NUL after CR: the CR takes no LF behind it", "A" + CR + NUL + LF + "B",
       {"A", "", "B"}},
      {"NUL before an LF", "A" + NUL + LF + "B", {"A", "B"}},
      {"CR LF alone is one empty line", CRLF, {""}},
      {"CR alone is one empty line", CR, {""}},
      {"empty lines in a row", CRLF + CRLF + CRLF, {"", "", ""}},
      {"other bytes stay as they are",
       "\x01\x7f\x80\xff\t \x1b" + CRLF, {"\x01\x7f\x80\xff\t \x1b"}},
      {"a line of 300 bytes is whole", x300 + CRLF + "B", {x300, "B"}},
      {"CR at byte 512, LF at byte 513", x511 + CRLF + "B", {x511, "B"}},
      {"CR at byte 512, another byte at 513", x511 + CR + "B" + CRLF,
       {x511, "B"}},
      {"CR at byte 512, end of file after it", x511 + CR, {x511}},
      {"LF at byte 512", x511 + LF + "B", {x511, "B"}},
      {"LF at byte 513", x511 + "x" + LF + "B", {x511 + "x", "B"}},
      {"LF at byte 512, CR at byte 513", x511 + LF + CR + "B" + CRLF,
       {x511, "", "B"}},
      {"LF at byte 511, more LFs over the boundary",
       x510 + LF + LF + LF + "B" + CRLF, {x510, "", "", "B"}},
      {"Ctrl-Z at byte 513", x511 + CR + CTRL_Z + "B", {x511, CTRL_Z + "B"}},
      {"Ctrl-Z at byte 512, the last", x511 + CTRL_Z, {x511}},
      {"Ctrl-Z at byte 512, more after it", x511 + CTRL_Z + "B",
       {x511 + CTRL_Z + "B"}},
      {"a line of 254 bytes, one of 255 and one of 256",
       std::string(254, 'a') + CRLF + std::string(255, 'b') + CRLF +
           std::string(256, 'c') + CRLF,
       {std::string(254, 'a'), std::string(255, 'b'), std::string(256, 'c')}},
      {"bytes below 20h that end no run, in every place of a block",
       "\t\x01\x1b\x1f" + std::string(12, 'x') + "\x1f\x1b\x01\t" + CRLF +
           std::string(15, 'y') + "\t" + CRLF,
       {"\t\x01\x1b\x1f" + std::string(12, 'x') + "\x1f\x1b\x01\t",
        std::string(15, 'y') + "\t"}},
      {"CR at byte 511, LF at byte 512", x510 + CRLF + "B", {x510, "B"}},
      {"a line over three buffers", std::string(1300, 'y') + CRLF + "B",
       {std::string(1300, 'y'), "B"}},
      {"lines over several buffers", many_bytes, many},
  };
}

// Lines of every length up to 300 bytes over several blocks, ended in turn
// by CR LF, by LF alone and by CR alone, so that a line and each of its
// ends meet the end of a block at every place. In this order no CR stands
// right in front of an LF of the next end, even between empty lines.
std::vector<ReadCase> block_edge_cases() {
  // Used in turn by i % 3. Over empty lines the bytes run CR LF, LF, CR, CR LF, so the lone CR is
  // followed by another CR and stays a line end of its own.
  const std::string ends[] = {CRLF, LF, CR};
  std::vector<ReadCase> cases;
  for (std::size_t length = 0; length <= 300; ++length) {
    ReadCase c{"lines of " + std::to_string(length) + " bytes", "", {}};
    // Goes on until at least 1,600 bytes, which is more than three blocks of 512. Empty lines need
    // 1,200 rounds for that, at 4 bytes for three lines; lines of 300 bytes need 6.
    for (int i = 0; c.bytes.size() < 1600; ++i) {
      c.lines.emplace_back(length, char('a' + i % 26));
      c.bytes += c.lines.back() + ends[i % 3];
    }
    cases.push_back(c);
  }
  return cases;
}

using host::ByteOrder;
using namespace std::string_literals;

const ByteOrder kHighFirst = ByteOrder::kHighFirst;

// ASCII bytes as the units of the same characters.
std::u16string ascii_units(std::string_view bytes) {
  // Widens each char to a unit of the same value, 41h to 0041h. It holds for ASCII only: a byte
  // from 80h up may be negative as a char and would then become a different unit.
  return std::u16string(bytes.begin(), bytes.end());
}

bool plain_ascii(const std::string& bytes) {
  // A byte from 80h up is negative in a signed char and fails the test. NUL passes, so the rows
  // about dropped NULs are also used in UTF-16, as NUL units.
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c >= 0; });
}

// With the two-byte mark, 254 units fill 2 + 508 = 510 bytes. The next unit is then bytes 511 and
// 512, the last of the first block, which is where the UTF-16 rows put a CR, a 001Ah unit or half
// of a surrogate pair.
const std::string x254(254, 'x');
const std::u16string u254(254, u'x');

// The lines of UTF-16 files, as WTF-8.
std::vector<ReadCase> utf16_read_cases() {
  std::vector<ReadCase> cases;
  // The rules of 8-bit lines, in code units, both byte orders: the rows
  // of ASCII text.
  for (const ReadCase& c : read_cases()) {
    // A row with other bytes is passed over. The expected lines of UTF-16 files are WTF-8, and
    // only for ASCII are they the same bytes as those of the 8-bit row.
    if (!plain_ascii(c.bytes)) continue;
    cases.push_back({c.what + ", low byte first", utf16(c.bytes),
                     c.lines});
    cases.push_back({c.what + ", high byte first",
                     utf16(c.bytes, kHighFirst), c.lines});
  }
  for (const ReadCase& c : block_edge_cases())
    cases.push_back({c.what + " in UTF-16", utf16(c.bytes),
                     c.lines});
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600 of D83D DE00
  // A surrogate without its partner is kept as three bytes, as WTF-8 does: D800h becomes ED A0 80
  // and DC00h becomes ED B0 80. A pair becomes one character of four bytes instead.
  const std::string lead = "\xED\xA0\x80", trail = "\xED\xB0\x80";
  // Some literals are split after an escape, as in \x1A followed by B, because a hexadecimal
  // escape would take the B as a further digit. Literals that hold a NUL need the s suffix to keep
  // their full length. In the row with a NUL unit inside a pair, the NUL is dropped first and the
  // two halves then join into one character.
  std::vector<ReadCase> more = {
      {"the mark alone", "\xFF\xFE", {}},
      {"the high-first mark alone", "\xFE\xFF", {}},
      {"a line across the 512-byte block",
       utf16(std::u16string(400, u'y') + u"\r\nB"),
       {std::string(400, 'y'), "B"}},
      {"a CR unit ends the block, its LF starts the next",
       utf16(u254 + u"\r\nB"), {x254, "B"}},
      {"a CR unit ends the block, another unit starts the next",
       utf16(u254 + u"\rB\r\n"), {x254, "B"}},
      {"a CR unit ends the block, high byte first",
       utf16(u254 + u"\r\nB", kHighFirst), {x254, "B"}},
      {"a NUL unit is dropped", utf16(u"A\0B\r\n"s), {"AB"}},
      {"units whose one byte is CR, LF, NUL or 1Ah",
       utf16(u"\u010D\u010A\u0100\u011A\u0D0A\u0A0D\u1A00\r\n"),
       {"\xC4\x8D\xC4\x8A\xC4\x80\xC4\x9A"
        "\xE0\xB4\x8A\xE0\xA8\x8D\xE1\xA8\x80"}},
      {"the same high byte first",
       utf16(u"\u010D\u010A\u0100\u011A\u0D0A\u0A0D\u1A00\r\n", kHighFirst),
       {"\xC4\x8D\xC4\x8A\xC4\x80\xC4\x9A"
        "\xE0\xB4\x8A\xE0\xA8\x8D\xE1\xA8\x80"}},
      {"characters beyond ASCII", utf16(u"\u00E9\u0416\u2605\r\n"),
       {"\xC3\xA9\xD0\x96\xE2\x98\x85"}},
      {"a 001Ah unit is kept in its line", utf16(u"A\x1A" u"B\r\nC"),
       {"A\x1A" "B", "C"}},
      {"a 001Ah unit as the very last is the end mark",
       utf16(u"A\r\n\x1A"), {"A"}},
      {"a 001Ah unit last after a line", utf16(u"A\x1A"), {"A"}},
      {"a 001Ah unit alone", utf16(u"\x1A"), {}},
      {"two 001Ah units last: only the last is the end mark",
       utf16(u"A\x1A\x1A"), {"A\x1A"}},
      {"a 001Ah unit that ends a block, with more after it",
       utf16(u254 + u"\x1A" u"B"), {x254 + "\x1A" "B"}},
      {"a 001Ah unit that ends a block, and the file",
       utf16(u254 + u"\x1A"), {x254}},
      {"an odd last byte belongs to no line", utf16(u"A\r\n") + "x",
       {"A"}},
      {"an odd last byte after a line without its end",
       utf16(u"A") + "\n", {"A"}},
      {"an odd last byte after a 001Ah unit", utf16(u"A\x1A") + "\r",
       {"A"}},
      {"an odd byte after a whole block", utf16(u254 + u"\r\n") + "B",
       {x254}},
      {"a surrogate pair", utf16(u"\xD83D\xDE00\r\n"), {smile}},
      {"a surrogate pair, high byte first",
       utf16(u"\xD83D\xDE00\r\n", kHighFirst), {smile}},
      {"a lone lead surrogate", utf16(u"\xD800" u"A\r\n"), {lead + "A"}},
      {"a lone trail surrogate", utf16(u"\xDC00\r\n"), {trail}},
      {"a trail before a lead", utf16(u"\xDC00\xD800\r\n"),
       {trail + lead}},
      {"a lead at the end of a line", utf16(u"A\xD800\r\n\xDC00"),
       {"A" + lead, trail}},
      {"a lead as the last unit", utf16(u"A\xD800"), {"A" + lead}},
      {"a pair with a NUL unit between", utf16(u"\xD83D\0\xDE00\r\n"s),
       {smile}},
      {"a pair across the 512-byte block",
       utf16(u254 + u"\xD83D\xDE00\r\n"), {x254 + smile}},
      {"a pair across the 512-byte block, high byte first",
       utf16(u254 + u"\xD83D\xDE00\r\n", kHighFirst), {x254 + smile}},
      {"the mark of a UTF-16 file later in a file is 8-bit text",
       "A\xFF\xFE" + CRLF, {"A\xFF\xFE"}},
      {"a NUL before the mark makes 8-bit text", NUL + "\xFF\xFE" + CRLF,
       {"\xFF\xFE"}},
      {"one byte FF is 8-bit text", "\xFF", {"\xFF"}},
  };
  // The table opens with the 8-bit rules turned into units, goes on with the block edges, and ends
  // with these rows, which only UTF-16 can have.
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// Every table of reading: 8-bit text, its edges of blocks, UTF-16.
std::vector<ReadCase> every_read_case() {
  std::vector<ReadCase> cases = read_cases();
  for (const ReadCase& c : block_edge_cases()) cases.push_back(c);
  for (const ReadCase& c : utf16_read_cases()) cases.push_back(c);
  return cases;
}

// The base test of the reading rules: each row is opened, read with at_end and read_line to the
// end and held against its lines. If this fails together with the copying tests, the fault is in
// reading.
TEST_F(TextFilesTest, ReadLineGivesTheLinesOfEachByteSequence) {
  for (const ReadCase& c : every_read_case()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_back(c.bytes), c.lines);
  }
}

// The lines as write_line writes them into a file that took the encoding
// of the file that they were read from: each with CR LF, in UTF-16 after
// its mark and in its units.
std::string written_form(const ReadCase& c) {
  // The first two bytes decide the encoding. A file of no bytes or of one gives a shorter string,
  // which equals neither mark, so it counts as 8-bit text.
  std::string mark = c.bytes.substr(0, 2);
  bool utf16 = mark == host::kLowFirstMark || mark == host::kHighFirstMark;
  // The order means something only when a mark was found; for 8-bit text it falls to high first
  // and goes unused.
  ByteOrder order = mark == host::kLowFirstMark ? ByteOrder::kLowFirst
                                                : ByteOrder::kHighFirst;
  // A UTF-16 output starts with the mark even if no line follows. The line A, low byte first,
  // gives FF FE 41 00 0D 00 0A 00.
  std::string written = utf16 ? mark : "";
  for (const std::string& line : c.lines)
    written += utf16 ? units_in(order, units_of_wtf8(line) + u"\r\n")
                     : line + CRLF;
  return written;
}

// As the patch run copies: each line read into the line it keeps, then
// written from it. The copy holds the lines read, each with CR LF, and
// takes one read per 512 bytes and one at the end, one write per 512
// bytes.
TEST_F(TextFilesTest, LinesCopiedThroughAKeptLineAreTheLinesRead) {
  for (const ReadCase& c : every_read_case()) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    files.open_for_writing("w.txt", 2);
    // Both records are cleared after the opens and before encode_like, because encode_like reads
    // the first block to learn the encoding and that read belongs to the count below.
    dos.reads = 0;
    dos.writes.clear();
    // Has to come before the first line is written: it puts the mark at the front of the output,
    // and later lines are turned into units according to it.
    files.encode_like(2, 1);
    host::String line(strings);
    while (!files.at_end(1)) {
      files.read_line(1, line);
      files.write_line(2, line);
    }
    files.close_file(1);
    files.close_file(2);
    std::string expected = written_form(c);
    EXPECT_EQ(read_file(folder / "w.txt"), expected);
    // Rows with the byte 1Ah, also as half of a unit, are left out of the count of reads. For the
    // others it is one read per block begun and one that finds the end: 513 bytes take 2 + 1 = 3.
    if (c.bytes.find(CTRL_Z) == std::string::npos) {
      EXPECT_EQ(dos.reads, static_cast<int>((c.bytes.size() + 511) / 512 + 1));
    }
    // Rounds up to whole blocks: 512 bytes take one write, 513 take two, and an empty copy takes
    // none beside the cut.
    EXPECT_EQ(dos.data_writes(), (expected.size() + 511) / 512);
    // Skips the first write, which is the cut, and the last, which may be short. Writing i + 1 <
    // size instead of i < size - 1 keeps the unsigned sum right when the list is empty.
    for (std::size_t i = 1; i + 1 < dos.writes.size(); ++i)
      EXPECT_EQ(dos.writes[i], 512u) << "write " << i;
    // Only the line that the loop keeps may still be charged; the lines before it must have been
    // given back as each new one was read.
    EXPECT_EQ(strings.in_use(), line.size());
  }
}

// --- Copying plain lines at once --------------------------------------------

// What the patch run's copy outside its section leaves: each line read and
// written and, when `at_once`, the plain lines behind it copied at once,
// until the end or an error.
struct CopyRecord {
  // What ended up on disk, also after an error, read once the files have been closed.
  std::string written;
  // Stays 0 when the copy reached the end; otherwise the number of the error that stopped it.
  int error = 0;
  std::vector<std::string> calls;  // as CountingDos notes them
  // Counts the trips through read_line. The fewer there are for a given file, the more lines went
  // through copy_plain_lines.
  int lines_read = 0;
};

// Runs one copy loop in two ways, line by line or with copy_plain_lines after each line, and
// records what can be seen from outside so that the two records can be compared.
class CopyAtOnceTest : public TextFilesTest {
 protected:
  // Copies t.txt to w.txt with a TextFiles of its own over the memory given. The argument unless
  // is the line in front of which the copy at once must stop; at_once false gives the plain loop
  // as the measure.
  CopyRecord copy_lines(StringMemory& memory, const std::string& unless,
                        bool at_once) {
    CopyRecord record;
    TextFiles copying(dos, memory);
    dos.calls.clear();
    // An error leaves the loop at once and its number is kept, so a copy that runs out of string
    // memory can be compared too, up to the line where it failed.
    record.error = error_of([&] {
      copying.open_for_reading("t.txt", 1);
      copying.open_for_writing("w.txt", 2);
      copying.encode_like(2, 1);
      host::String line(memory);
      while (!copying.at_end(1)) {
        copying.read_line(1, line);
        ++record.lines_read;
        copying.write_line(2, line);
        if (at_once) copying.copy_plain_lines(1, 2, unless);
      }
    });
    // Closing comes before the record is taken: the last block goes out only then, and both the
    // list of calls and the bytes on disk would otherwise lack it.
    close_every_file(copying);
    record.calls = dos.calls;
    record.written = read_file(folder / "w.txt");
    return record;
  }
};

// Taking lines at once changes nothing that DOS or the caller sees: the
// same bytes, the same reads and writes at the same calls, the same error.
TEST_F(CopyAtOnceTest, LinesCopiedAtOnceAreCopiedAsOneByOne) {
  const std::string header = "[Engine.GameEngine]";
  std::vector<ReadCase> cases = every_read_case();
  // At least 3,000 bytes, so about six blocks. Each seventh line is the header in other capitals,
  // and the line ends change by i: 0 gives a CR, 1 a CR LF, 3 an LF. The copy at once is thus
  // stopped often and for different reasons.
  std::string headers;
  for (int i = 0; headers.size() < 3000; ++i)
    headers += (i % 7 ? "Key" + std::to_string(i) + "=v" : "[engine.GAMEengine]") +
               (i % 11 == 0 ? CR : i % 3 == 0 ? LF : CRLF);
  cases.push_back({"headers in other cases, LF lines, lone CRs", headers, {}});
  std::u16string units = units_of_wtf8(headers);
  // Puts two characters beyond ASCII in place of =v. The search goes on from the place just
  // replaced, which no longer matches, so the loop moves forward and ends.
  for (std::size_t at = units.find(u"=v"); at != std::u16string::npos;
       at = units.find(u"=v", at))
    units.replace(at, 2, u"=\u00E9\u2605");
  cases.push_back({"the same in UTF-16, beyond ASCII", utf16(units), {}});
  cases.push_back({"the same, high byte first", utf16(units, kHighFirst), {}});
  // Counted in WTF-8 bytes, 84 units make 252 and 85 make 255. They lie on both sides of the 254
  // bytes up to which a line is taken at once, though in units both are far below it.
  cases.push_back({"lines of 84 and 85 units of three bytes of WTF-8",
                   utf16(std::u16string(84, u'\u0800') + u"\r\n" +
                         std::u16string(85, u'\u0800') + u"\r\nz\r\n"),
                   {}});
  cases.push_back({"a short line that the string memory has no room for",
                   "x" + CRLF + std::string(200, 'y') + CRLF + "z" + CRLF,
                   {}});
  // The lines of 600 and 900 bytes go beyond what the smaller rooms below can hold, so here the
  // error and the place where it comes must be the same in both copies.
  cases.push_back({"a line longer than the string memory has room for",
                   std::string(600, 'a') + CRLF + std::string(40, 'b') + CRLF +
                       std::string(900, 'c') + CRLF + "d" + CRLF,
                   {}});
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    // Room for every line, for short lines only, and for short lines
    // only while the line before is given back.
    for (std::size_t room : {StringMemory::kDefaultCapacity, std::size_t{800},
                             std::size_t{150}}) {
      SCOPED_TRACE("room " + std::to_string(room));
      StringMemory memory;
      // The room is made small by filling the rest: a string that takes all but room bytes is held
      // in the memory throughout both copies.
      std::size_t held = StringMemory::kDefaultCapacity - room;
      host::String holding(memory, std::string(held, 'h'));
      // Both copies use the same memory, one after the other. The line of the first is given back
      // when copy_lines returns, so the second starts with the same room.
      CopyRecord one_by_one = copy_lines(memory, header, false);
      CopyRecord at_once = copy_lines(memory, header, true);
      EXPECT_EQ(at_once.written, one_by_one.written);
      EXPECT_EQ(at_once.error, one_by_one.error);
      // The strictest of the three: each read and write must have the same count and fall within
      // the same noted call, so an error at one of them would be reported at the same place.
      EXPECT_EQ(at_once.calls, one_by_one.calls);
      // Only the filler may still be charged. More would mean that a copy, perhaps one ended by an
      // error, kept a line.
      EXPECT_EQ(memory.in_use(), held);
    }
  }
}

// Lines of 25 bytes over 64 blocks: all but about one in twenty are taken
// at once, the one in front of each read and each write; with CR LF in
// place of LF, the reads and the writes fall in front of other lines.
TEST_F(CopyAtOnceTest, MostPlainLinesAreTakenAtOnce) {
  for (const std::string& end : {CRLF, LF}) {
    SCOPED_TRACE(end == LF ? "LF" : "CR LF");
    std::string bytes, copy;
    // 64 blocks are 32,768 bytes. With CR LF a line takes 25 bytes, which makes 1,311 lines.
    for (int i = 0; bytes.size() < 64 * 512; ++i) {
      std::string line = "Key" + std::to_string(100000 + i) + "=vvvvvvvvvvvvv";
      bytes += line + end;
      // The copy has CR LF whatever the source has. With LF in the source it grows by a byte per
      // line, so its blocks fill at other lines than the ones where the source's blocks end.
      copy += line + CRLF;
    }
    write_file(folder / "t.txt", bytes);
    CopyRecord record = copy_lines(strings, "[Engine.GameEngine]", true);
    EXPECT_EQ(record.written, copy);
    // Allows two lines per block, one for the read and one for the write, and two more for the
    // ends: 130 lines of more than 1,300. A copy that stopped early without need would still give
    // the right bytes but fail here.
    EXPECT_LE(record.lines_read, 2 * 64 + 2);
  }
}

// Where a copy at once stops, after at_end has filled the buffer: it reads
// and writes nothing, and the line it stops in front of is read next.
TEST_F(CopyAtOnceTest, StopsInFrontOfEveryLineThatNeedsALook) {
  // One file and the place where the copy at once must stop. The last member takes its default
  // from copied, which works because members are initialised in the order in which they are
  // declared.
  struct Case {
    std::string what;
    std::string bytes;
    std::string copied;  // the rest is the next line
    // Free bytes of string memory. The last row gives it as 3, so that abc can be taken and abcd
    // cannot.
    std::size_t room = StringMemory::kDefaultCapacity;
    std::string written = copied;  // its copy, with CR LF for each LF
  };
  const std::string line = "Key=Value";
  const std::string plain = line + CRLF + "\tTab=\x01\x1f" + CRLF;
  const std::string x254(254, 'x');
  const std::size_t kDefault = StringMemory::kDefaultCapacity;
  // 408 bytes; 525 bytes; the same 21 lines with LF, 504 bytes
  std::string hundreds, lines_of_25, lf_lines_of_24;
  // Four lines of 102 bytes make 408. A fifth of 103 bytes then ends at byte 511, its CR is byte
  // 512 and its LF is already in the next block.
  for (char c : {'a', 'b', 'c', 'd'}) hundreds += std::string(100, c) + CRLF;
  for (int i = 0; i < 21; ++i) {
    lines_of_25 += std::string(23, 'a' + i) + CRLF;
    lf_lines_of_24 += std::string(23, 'a' + i) + LF;
  }
  const std::vector<Case> cases = {
      {"the header", plain + "[Engine.GameEngine]" + CRLF + line + CRLF, plain},
      {"the header in other cases", plain + "[ENGINE.gameengine]" + CRLF, plain},
      {"the header with a blank", plain + "[Engine.GameEngine] " + CRLF + line + CRLF,
       plain + "[Engine.GameEngine] " + CRLF + line + CRLF},
      {"a line of 254 bytes and one of 255",
       x254 + CRLF + x254 + "x" + CRLF, x254 + CRLF},
      {"a lone CR", plain + line + CR + line + CRLF, plain},
      {"a lone CR after LF lines", line + LF + LF + line + CR + line + LF,
       line + LF + LF, kDefault, line + CRLF + CRLF},
      {"the header after LF lines",
       line + LF + plain + line + LF + "[Engine.GameEngine]" + LF,
       line + LF + plain + line + LF, kDefault,
       line + CRLF + plain + line + CRLF},
      {"a NUL", plain + line + NUL + line + CRLF, plain},
      {"a Ctrl-Z", plain + line + CTRL_Z + CRLF, plain},
      {"a Ctrl-Z at the start of a line", plain + CTRL_Z + line + CRLF, plain},
      {"an empty line", plain + CRLF + line + CRLF, plain + CRLF + line + CRLF},
      {"the last line without CR LF", plain + line, plain},
      {"a line whose LF is in the next block",
       hundreds + std::string(103, 'e') + CRLF + line + CRLF, hundreds},
      {"a line that runs into the next block", lines_of_25 + lines_of_25,
       lines_of_25.substr(0, 500)},
      {"an LF line whose copy runs into the next block",
       lf_lines_of_24 + lf_lines_of_24, lf_lines_of_24.substr(0, 480),
       kDefault, lines_of_25.substr(0, 500)},
      {"a line that the string memory has no room for",
       "abc" + CRLF + "abcd" + CRLF, "abc" + CRLF, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lines expected after the stop, found by reading the rest as a file of its own. It uses
    // t.txt, so it must come before t.txt gets the bytes of the case.
    Lines rest = read_back(c.bytes.substr(c.copied.size()));
    write_file(folder / "t.txt", c.bytes);
    StringMemory memory;
    host::String holding(
        memory, std::string(StringMemory::kDefaultCapacity - c.room, 'h'));
    TextFiles copying(dos, memory);
    copying.open_for_reading("t.txt", 1);
    copying.open_for_writing("w.txt", 2);
    // Fills the buffer. The copy at once works only on bytes already there, so without this call
    // it would have nothing to take.
    ASSERT_FALSE(copying.at_end(1));
    // Forgets the read that at_end has just made; whatever is in the list afterwards was done by
    // copy_plain_lines.
    dos.calls.clear();
    copying.copy_plain_lines(1, 2, "[Engine.GameEngine]");
    EXPECT_EQ(dos.calls, std::vector<std::string>{}) << "no read, no write";
    // Writes out the copied lines, which until now wait in the buffer of w.txt.
    copying.close_file(2);
    EXPECT_EQ(read_file(folder / "w.txt"), c.written);
    // With the memory nearly full the rest cannot be read: the line that stopped the copy would
    // raise an error. So the lines that follow are checked only with full room.
    if (c.room == StringMemory::kDefaultCapacity) {
      Lines lines;
      while (!copying.at_end(1)) lines.emplace_back(copying.read_line(1).bytes());
      EXPECT_EQ(lines, rest) << "the lines after it are read as before";
    }
    copying.close_file(1);
  }
}

// The copy at once asks for files open in its modes, as at_end and
// write_line do.
TEST_F(CopyAtOnceTest, FilesNotOpenInTheirModes) {
  write_file(folder / "t.txt", "a" + CRLF);
  files.open_for_reading("t.txt", 1);
  files.open_for_writing("w.txt", 2);
  EXPECT_EQ(error_of([&] { files.copy_plain_lines(2, 2, "x"); }), 54);
  EXPECT_EQ(error_of([&] { files.copy_plain_lines(1, 1, "x"); }), 54);
  EXPECT_EQ(error_of([&] { files.copy_plain_lines(1, 3, "x"); }), 52);
}

// at_end never consumes a byte, so reading with read_line alone until
// error 62 gives the same lines.
TEST_F(TextFilesTest, ReadLineAloneEndsWithError62AfterTheSameLines) {
  for (const ReadCase& c : every_read_case()) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    Lines lines;
    // A failing read raises its error before the line is appended, so lines holds only whole lines
    // and the loop ends at the first error. An error other than 62 also ends it and is then
    // reported.
    int error = 0;
    while (lines.size() < 100000) {
      error = error_of([&] { lines.emplace_back(files.read_line(1).bytes()); });
      if (error) break;
    }
    EXPECT_EQ(error, 62);
    EXPECT_EQ(lines, c.lines);
    files.close_file(1);
  }
}

// A NUL in front makes at_end false although the NUL is dropped, because an empty line still comes
// from it. In UTF-16 an odd last byte is no unit, so a file with the mark and one byte more is at
// its end from the start.
TEST_F(TextFilesTest, AtEndIsFalseInFrontOfEveryByteButAFinalCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    bool at_end;
  } cases[] = {
      {"empty", "", true},
      {"a Ctrl-Z alone", CTRL_Z, true},
      {"Ctrl-Z first", CTRL_Z + "A", false},
      {"NUL first", NUL, false},
      {"CR first", CR, false},
      {"LF first", LF, false},
      {"text", "A", false},
      {"UTF-16: the mark alone", utf16(u""), true},
      {"UTF-16: a 001Ah unit alone", utf16(u"\x1A"), true},
      {"UTF-16: a 001Ah unit first", utf16(u"\x1A" u"A"), false},
      {"UTF-16: a 001Ah unit and an odd byte", utf16(u"\x1A") + "A", true},
      {"UTF-16: a NUL unit first", utf16(u"\0"s), false},
      {"UTF-16: an odd byte alone", utf16(u"") + "A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    EXPECT_EQ(files.at_end(1), c.at_end);
    // The second answer shows that asking uses up nothing: had the first call taken a byte, the
    // file holding one byte of text would now be at its end.
    EXPECT_EQ(files.at_end(1), c.at_end) << "asked a second time";
    files.close_file(1);
  }
}

// The longest line allowed, ended by CR LF, by LF and by the end of the file. The line after it
// must still be found, so the reader stands right behind the line end.
TEST_F(TextFilesTest, LineOf32766BytesIsReturnedWhole) {
  const std::string longest(32766, 'L');
  EXPECT_EQ(read_back(longest + CRLF + "next" + CRLF),
            (Lines{longest, "next"}));
  EXPECT_EQ(read_back(longest + LF + "next" + LF), (Lines{longest, "next"}));
  EXPECT_EQ(read_back(longest), (Lines{longest}));
}

// The file holds 32,769 bytes before its CR LF, but three of them are NULs. The limit is tested on
// the 32,766 that remain.
TEST_F(TextFilesTest, DroppedNulBytesDoNotCountTowardsTheLongestLine) {
  const std::string longest(32766, 'L');
  EXPECT_EQ(read_back(NUL + NUL + longest + NUL + CRLF), (Lines{longest}));
}

// One byte more than the longest line is error 5, with or without a line end. The limit counts the
// bytes of the line as the caller gets it: 20,000 units of U+0080 take two bytes each in WTF-8, so
// they count as 40,000.
TEST_F(TextFilesTest, LineOf32767BytesOrMoreIsError5) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"32,767 bytes and CR LF", std::string(32767, 'L') + CRLF},
      {"32,767 bytes at the end of the file", std::string(32767, 'L')},
      {"40,000 bytes", std::string(40000, 'L') + CRLF},
      {"32,767 bytes and LF", std::string(32767, 'L') + LF},
      {"a binary tail of 40,000 bytes after a Ctrl-Z",
       "A" + CTRL_Z + std::string(40000, '\x80')},
      {"UTF-16: a tail of 40,000 bytes of WTF-8 after a 001Ah unit",
       utf16(u"A\x1A" + std::u16string(20000, u'\x80'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    EXPECT_EQ(error_of([&] { files.read_line(1); }), 5);
    files.close_file(1);
  }
}

// Both strings stay held, so 65,532 bytes are charged at the end, and the second line must be read
// while the first is still in the memory.
TEST_F(TextFilesTest, TwoLongestLinesFitTheDefaultStringMemory) {
  const std::string first(32766, 'a');
  const std::string second(32766, 'b');
  write_file(folder / "t.txt", first + CRLF + second + CRLF);
  files.open_for_reading("t.txt", 1);
  host::String held = files.read_line(1);
  host::String next = files.read_line(1);
  EXPECT_EQ(held.bytes(), first);
  EXPECT_EQ(next.bytes(), second);
}

// The same file handling with only 1,000 bytes of string memory, so that a test can reach the
// limit with short files. It uses the plain backend, as no calls are counted here.
class TextFilesSmallStringMemoryTest : public testing::Test {
 protected:
  // Closes what a test left open, also after a failed read, while the backend and the string
  // memory are still there.
  ~TextFilesSmallStringMemoryTest() override { close_every_file(files); }
  ScratchFolder folder;
  std::unique_ptr<platform::Dos> dos = platform::make_dos(folder.path());
  StringMemory strings{1000};
  TextFiles files{*dos, strings};
};

TEST_F(TextFilesSmallStringMemoryTest, LineThatFitsIsRead) {
  write_file(folder / "t.txt", std::string(300, 'a') + CRLF);
  files.open_for_reading("t.txt", 1);
  EXPECT_EQ(files.read_line(1).bytes(), std::string(300, 'a'));
  // The returned string lived only within the statement above; nothing of the line may stay
  // charged once it is gone.
  EXPECT_EQ(strings.in_use(), 0u) << "the line's memory is given back";
}

// 1,200 bytes exceed the 1,000 however they are counted. The check that follows matters as much as
// the error: the pieces gathered before the failure must be given back.
TEST_F(TextFilesSmallStringMemoryTest, LineLongerThanTheMemoryIsError14) {
  write_file(folder / "t.txt", std::string(1200, 'a') + CRLF);
  files.open_for_reading("t.txt", 1);
  EXPECT_EQ(error_of([&] { files.read_line(1); }), 14);
  EXPECT_EQ(strings.in_use(), 0u) << "nothing stays charged after the error";
}

// The line is held twice for a moment while its pieces are joined.
TEST_F(TextFilesSmallStringMemoryTest,
       LineThatFitsOnlyOnceIsError14) {
  write_file(folder / "t.txt", std::string(700, 'a') + CRLF);
  files.open_for_reading("t.txt", 1);
  // 700 bytes would fit once, but while the pieces are joined 1,400 are needed, which is more than
  // 1,000.
  EXPECT_EQ(error_of([&] { files.read_line(1); }), 14);
  EXPECT_EQ(strings.in_use(), 0u);
}

// A line kept by the caller is read again and again; only the line it holds
// now is charged, and a line that fails half-way leaves it empty.
TEST_F(TextFilesSmallStringMemoryTest, KeptLineHoldsOnlyTheLatestLine) {
  write_file(folder / "t.txt", std::string(400, 'a') + CRLF + "b" + CRLF +
                                   std::string(600, 'c') + CRLF);
  files.open_for_reading("t.txt", 1);
  host::String line(strings);
  files.read_line(1, line);
  EXPECT_EQ(line.bytes(), std::string(400, 'a'));
  EXPECT_EQ(strings.in_use(), 400u);
  // Reading into a line that already holds one gives the old one back, so 400 charged bytes become
  // 1.
  files.read_line(1, line);
  EXPECT_EQ(line.bytes(), "b");
  EXPECT_EQ(strings.in_use(), 1u);
  EXPECT_EQ(error_of([&] { files.read_line(1, line); }), 14)
      << "600 bytes are held twice while the line is made";
  EXPECT_EQ(line.bytes(), "");
  EXPECT_EQ(strings.in_use(), 0u);
}

// Two lines of 450 bytes would fit side by side in 1,000. The second needs 900 while it is made,
// and with the first one held that comes to 1,350. The held line must survive the error unchanged.
TEST_F(TextFilesSmallStringMemoryTest, HeldLinesLeaveLessRoom) {
  write_file(folder / "t.txt", std::string(450, 'a') + CRLF + std::string(450, 'b') +
                          CRLF);
  files.open_for_reading("t.txt", 1);
  host::String held = files.read_line(1);
  EXPECT_EQ(held.size(), 450u);
  EXPECT_EQ(error_of([&] { files.read_line(1); }), 14);
  EXPECT_EQ(strings.in_use(), 450u);
}

// Short lines are charged once, without the second copy. With 850 bytes held, a line of 150 fills
// the memory exactly and is read; one of 151 would need 1,001 and fails, even though the 150
// before it are given back.
TEST_F(TextFilesSmallStringMemoryTest, ShortLineThatDoesNotFitIsError14) {
  write_file(folder / "t.txt", std::string(150, 'a') + CRLF +
                                   std::string(151, 'b') + CRLF);
  files.open_for_reading("t.txt", 1);
  host::String held(strings, std::string(850, 'x'));
  host::String line(strings);
  files.read_line(1, line);
  EXPECT_EQ(line.bytes(), std::string(150, 'a'));
  EXPECT_EQ(error_of([&] { files.read_line(1, line); }), 14);
  EXPECT_EQ(line.bytes(), "");
  EXPECT_EQ(strings.in_use(), 850u);
}

// --- The scan for the bytes that end a run ---------------------------------

struct RunEndCase {
  std::string what;
  std::string bytes;
  std::size_t from;     // where the scan starts
  std::size_t fill;     // the bytes that it may look at
  std::size_t run_end;  // where it stops: `fill` when no byte ends a run
};

// Every byte that ends a run at every place of the first 40 bytes from
// where the scan starts, at the start of the marks, in their middle and
// before their end, after ordinary bytes of every kind (bytes below 20h,
// the highest bit set); every byte value that ends none; a byte that ends
// a run before the start or right after the bytes that may be looked at.
std::vector<RunEndCase> run_end_cases() {
  // Collects the byte values that end no run by asking ends_run itself. The loop starts at 1
  // because NUL ends a run and is tried as an ender below.
  std::string ordinary;
  for (int c = 1; c < 256; ++c)
    if (!host::ends_run(static_cast<char>(c))) ordinary += static_cast<char>(c);
  std::vector<RunEndCase> cases = {
      {"nothing to scan", "", 0, 0, 0},
      {"every byte that ends no run", ordinary, 0, ordinary.size(),
       ordinary.size()},
      {"a CR before the start", CR + std::string(70, 'x'), 1, 71, 71},
      {"a CR right after the bytes that may be looked at",
       std::string(40, 'x') + CR, 0, 40, 40},
      {"a tab and a CR right after the bytes that may be looked at",
       std::string(40, 'x') + "\t" + CR, 0, 40, 40},
      {"a start at the end of the marks", std::string(64, 'x'), 64, 64, 64},
      {"a CR LF in the marks after empty ones",
       std::string(200, 'x') + CRLF, 5, 202, 200},
  };
  // Each filler has 103 bytes, the most that is needed: a start at 63 and 40 bytes after it. One
  // is plain x, one has the lowest ordinary bytes and one the highest, so a scan that mistakes a
  // neighbouring or a high value shows up.
  const std::string fillers[] = {std::string(103, 'x'),
                                 ordinary.substr(0, 103),
                                 ordinary.substr(ordinary.size() - 103)};
  // Starts at 0, 30 and 63, so in the first 64 bytes at their beginning, in the middle and at
  // their last byte. With four enders, 820 pairs of size and place and three fillers, this makes
  // 29,520 rows.
  for (char ender : {'\r', '\n', '\0', '\x1a'})
    for (std::size_t from : {0, 30, 63})
      for (std::size_t size = 1; size <= 40; ++size)
        for (std::size_t at = from; at < from + size; ++at)
          for (const std::string& filler : fillers) {
            // A fresh piece of the filler for each row, so it holds exactly one byte that ends a
            // run, and the scan must stop at that byte.
            std::string bytes = filler.substr(0, from + size);
            bytes[at] = ender;
            cases.push_back({"byte " + std::to_string(int{ender}) + " at " +
                                 std::to_string(at) + " of " +
                                 std::to_string(from) + " to " +
                                 std::to_string(from + size),
                             bytes, from, from + size, at});
          }
  return cases;
}

// Runs both ways of making marks over the same rows. They must agree with the expected place, and
// so with each other, which lets either stand in for the other.
TEST(RunScan, MarksOfEightAndSixteenBytesAtATimeFindTheFirstByteThatEndsARun) {
  const struct {
    const char* name;
    std::uint64_t (*marks_of)(const char*);
  } scans[] = {{"eight bytes at a time", host::marks_by_8},
               {"sixteen bytes at a time", host::marks_by_16}};
  for (const auto& scan : scans) {
    SCOPED_TRACE(scan.name);
    for (const RunEndCase& c : run_end_cases()) {
      SCOPED_TRACE(c.what);
      // Whole marks, and not one more.
      std::string block = c.bytes;
      // Rounds the size up to a multiple of kBytesPerMarks, since marks are made from whole groups
      // only. The padding is x, which ends no run. A buffer of the exact size also keeps a read
      // beyond the last group from going unnoticed by memory checkers.
      block.resize((block.size() + host::kBytesPerMarks - 1) /
                       host::kBytesPerMarks * host::kBytesPerMarks,
                   'x');
      std::vector<std::uint64_t> marks;
      for (std::size_t at = 0; at < block.size(); at += host::kBytesPerMarks)
        marks.push_back(scan.marks_of(block.data() + at));
      // The scan gets the true limit, not the padded size, so with no ender in range it must
      // answer c.fill and not a place in the padding.
      EXPECT_EQ(host::run_end(block.data(), marks.data(), c.from, c.fill),
                c.run_end);
    }
  }
}

// --- The 512-byte buffer ---------------------------------------------------

TEST_F(TextFilesTest, ReadingNBytesTakesOneReadPer512AndOneMore) {
  for (std::size_t size : {0, 1, 2, 511, 512, 513, 1024, 1025, 1536, 5000}) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    std::string bytes;
    // Makes lines of 38 letters with CR LF, 40 bytes in all. The size is met exactly, so the last
    // line may lack its end or stop between CR and LF.
    while (bytes.size() < size)
      bytes += bytes.size() % 40 == 38 ? '\r' : bytes.size() % 40 == 39 ? '\n'
                                                                        : 'k';
    write_file(folder / "t.txt", bytes);
    files.open_for_reading("t.txt", 1);
    dos.reads = 0;
    lines_of(1);
    EXPECT_EQ(dos.reads, static_cast<int>((size + 511) / 512 + 1));
    EXPECT_TRUE(files.at_end(1));
    EXPECT_TRUE(files.at_end(1));
    EXPECT_EQ(error_of([&] { files.read_line(1); }), 62);
    EXPECT_EQ(dos.reads, static_cast<int>((size + 511) / 512 + 1))
        << "the end, once met, costs no more reads";
    files.close_file(1);
  }
}

// A writing open must leave the old bytes alone: the cut is held back until something is written
// out. So b.txt still has its contents while it is open.
TEST_F(TextFilesTest, OpeningReadsAndWritesNothing) {
  write_file(folder / "a.txt", "old bytes" + CRLF);
  write_file(folder / "b.txt", "other" + CRLF);
  files.open_for_reading("a.txt", 1);
  files.open_for_writing("b.txt", 2);
  files.open_read_write("c.txt", 3);
  EXPECT_EQ(dos.reads, 0);
  EXPECT_TRUE(dos.writes.empty());
  EXPECT_EQ(read_file(folder / "b.txt"), "other" + CRLF);
}

// DOS knows no file longer than 2^31 - 1 bytes: a longer one is refused
// before a byte is read, and its handle closed; one of that length opens.
TEST_F(TextFilesTest, FileLongerThanDosKnowsIsError75BeforeAByteIsRead) {
  const std::string path = folder / "long.txt";
  write_file(path, "");
  // Sets the length without writing the bytes, so the test needs no file of two gigabytes to be
  // filled.
  std::filesystem::resize_file(path, platform::kLongestFile + 1);
  EXPECT_EQ(error_of([&] { files.open_for_reading("long.txt", 1); }), 75);
  EXPECT_EQ(dos.reads, 0);
  // The length is known only after the file is open, so the refusal has to close the handle again
  // itself.
  EXPECT_EQ(dos.closes, 1);
  std::filesystem::resize_file(path, platform::kLongestFile);
  files.open_for_reading("long.txt", 1);
  EXPECT_EQ(dos.reads, 0);
  files.close_file(1);
}

TEST_F(TextFilesTest, AtEndReadsOnlyWhenTheBufferIsUsedUp) {
  write_file(folder / "t.txt", "A" + CRLF + "B" + CRLF);
  files.open_for_reading("t.txt", 1);
  EXPECT_FALSE(files.at_end(1));
  // Both lines came with this one read. The second read is made only when the buffer is used up
  // and at_end must find out whether more follows.
  EXPECT_EQ(dos.reads, 1);
  EXPECT_EQ(files.read_line(1).bytes(), "A");
  EXPECT_FALSE(files.at_end(1));
  EXPECT_EQ(files.read_line(1).bytes(), "B");
  EXPECT_EQ(dos.reads, 1);
  EXPECT_TRUE(files.at_end(1));
  EXPECT_EQ(dos.reads, 2);
}

// A Ctrl-Z as the last byte of a block is looked behind with the read of
// the next block, which the lines need anyway, and no further.
TEST_F(TextFilesTest, CtrlZAtTheEndOfABlockCostsNoExtraRead) {
  const std::string x300(300, 'x');
  const std::string y209(209, 'y');
  const std::string z1000(1000, 'z');
  const std::string x200(200, 'x');
  const std::string y52(52, 'y');
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
    int reads;
  } cases[] = {
      {"the file's last byte", x300 + CRLF + y209 + CTRL_Z, {x300, y209}, 2},
      {"bytes after it", x300 + CRLF + y209 + CTRL_Z + z1000,
       {x300, y209 + CTRL_Z + z1000}, 4},
      // The mark and 255 units fill the first block.
      {"UTF-16: the file's last unit",
       utf16(ascii_units(x200 + CRLF + y52) + u"\x1A"), {x200, y52}, 2},
      {"UTF-16: units after it",
       utf16(ascii_units(x254) + u"\x1A" + ascii_units(z1000)),
       {x254 + CTRL_Z + z1000}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    dos.reads = 0;
    EXPECT_EQ(lines_of(1), c.lines);
    EXPECT_TRUE(files.at_end(1));
    EXPECT_EQ(dos.reads, c.reads);
    files.close_file(1);
  }
}

TEST_F(TextFilesTest, WritingMBytesTakesOneWritePer512AndOneCut) {
  for (bool as_string : {false, true}) {
    for (std::size_t size : {0, 2, 3, 511, 512, 513, 514, 1024, 1025, 5000}) {
      SCOPED_TRACE(as_string ? "as a string" : "as a text");
      SCOPED_TRACE("lines of " + std::to_string(size) + " bytes in all");
      std::string expected;
      dos.writes.clear();
      files.open_for_writing("w.txt", 2);
      // Lines of 40 bytes with their line ends, the last one shorter.
      while (expected.size() < size) {
        // Takes 38 letters or what is left after the line end. What is left must not be 1, because
        // the subtraction would wrap around and give a full line; that is why 1 is not among the
        // sizes, and the assertion below checks that the size was met.
        std::size_t length =
            std::min<std::size_t>(38, size - expected.size() - 2);
        std::string text(length, char('a' + expected.size() % 26));
        write_text(as_string, 2, text);
        expected += text + CRLF;
      }
      ASSERT_EQ(expected.size(), size);
      files.close_file(2);
      EXPECT_EQ(read_file(folder / "w.txt"), expected);
      EXPECT_EQ(dos.cuts(), 1u);
      ASSERT_FALSE(dos.writes.empty());
      EXPECT_EQ(dos.writes.front(), 0u) << "the cut comes first";
      // One write per block begun: 512 bytes take one, 513 take two, and an empty file none beside
      // the cut.
      EXPECT_EQ(dos.data_writes(), (size + 511) / 512);
      for (std::size_t i = 1; i + 1 < dos.writes.size(); ++i)
        EXPECT_EQ(dos.writes[i], 512u) << "write " << i;
    }
  }
}

// --- Writing ---------------------------------------------------------------

TEST_F(TextFilesTest, WriteLineWritesTheTextUnchangedThenCrLf) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty text", ""},
      {"plain text", "ServerPackages=StoneSpiralEditions"},
      {"300 bytes, never broken", std::string(300, 'w')},
      {"5,000 bytes, never broken", std::string(5000, 'w')},
      {"CR, LF, NUL and Ctrl-Z", "a" + CR + "b" + LF + "c" + NUL + "d" +
                                     CTRL_Z + "e" + CRLF},
      {"high bytes", "\x80\xfe\xff"},
  };
  for (bool as_string : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(as_string ? "as a string" : "as a text");
      SCOPED_TRACE(c.what);
      files.open_for_writing("w.txt", 2);
      write_text(as_string, 2, c.text);
      files.close_file(2);
      EXPECT_EQ(read_file(folder / "w.txt"), c.text + CRLF);
    }
  }
}

// The file had 10,000 bytes and gets 6. Without the cut in front of the first block the old bytes
// would remain after the new lines.
TEST_F(TextFilesTest, WritingOverALongerFileLeavesOnlyTheNewLines) {
  write_file(folder / "w.txt", std::string(10000, 'o'));
  files.open_for_writing("w.txt", 2);
  files.write_line(2, "A");
  files.write_line(2, "B");
  files.close_file(2);
  EXPECT_EQ(read_file(folder / "w.txt"), "A" + CRLF + "B" + CRLF);
}

TEST_F(TextFilesTest, WritingNothingLeavesAnEmptyFile) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
  } cases[] = {
      {"missing before", std::nullopt},
      {"empty before", std::string()},
      {"10,000 bytes before", std::string(10000, 'o')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the row before left behind. For the first row there is nothing to remove, and
    // the failed call is of no account.
    unlink((folder / "w.txt").c_str());
    if (c.before) write_file(folder / "w.txt", *c.before);
    files.open_for_writing("w.txt", 2);
    EXPECT_TRUE(file_exists(folder / "w.txt")) << "exists from the open on";
    // No line was written, yet the close has to make the cut, or the 10,000 old bytes would
    // remain.
    files.close_file(2);
    EXPECT_EQ(read_file(folder / "w.txt"), "");
  }
}

// The buffer goes out only when a byte comes that no longer fits, so exactly 512 bytes still wait
// and the old file can still be seen on disk until then.
TEST_F(TextFilesTest, OldBytesStayUntilTheFirstWriteOut) {
  const std::string old(10000, 'o');
  write_file(folder / "w.txt", old);
  files.open_for_writing("w.txt", 2);
  const std::string block(510, 'n');  // with CR LF exactly one buffer
  files.write_line(2, block);
  EXPECT_EQ(read_file(folder / "w.txt"), old) << "512 bytes still wait";
  files.write_line(2, "B");
  EXPECT_EQ(read_file(folder / "w.txt"), block + CRLF)
      << "the 513th byte sent the cut and the first block";
  files.close_file(2);
  EXPECT_EQ(read_file(folder / "w.txt"), block + CRLF + "B" + CRLF);
}

TEST_F(TextFilesTest, FileLengthOfAWritingFileWritesItOut) {
  write_file(folder / "w.txt", std::string(10000, 'o'));
  files.open_for_writing("w.txt", 2);
  files.write_line(2, "A");
  // Measuring writes out what waits first, so the answer of 3 includes the line A with its CR LF.
  // The cut goes ahead of it, as it would at any first write.
  EXPECT_EQ(files.file_length(2), 3);
  EXPECT_EQ(read_file(folder / "w.txt"), "A" + CRLF);
  EXPECT_EQ(dos.writes, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(files.file_length(2), 3);
  EXPECT_EQ(dos.writes, (std::vector<std::size_t>{0, 3}))
      << "nothing waits, nothing is written";
  files.write_line(2, "B");
  files.close_file(2);
  EXPECT_EQ(read_file(folder / "w.txt"), "A" + CRLF + "B" + CRLF);
  // The line B is written behind the first one with no second cut, which would otherwise appear as
  // another zero in the list.
  EXPECT_EQ(dos.writes, (std::vector<std::size_t>{0, 3, 3}));
}

// With no line waiting, the length query still makes the cut that the open held back. The close
// afterwards must not make a second one.
TEST_F(TextFilesTest, FileLengthOfAFreshWritingFileCutsItToNothing) {
  write_file(folder / "w.txt", std::string(10000, 'o'));
  files.open_for_writing("w.txt", 2);
  EXPECT_EQ(files.file_length(2), 0);
  EXPECT_EQ(read_file(folder / "w.txt"), "");
  files.close_file(2);
  EXPECT_EQ(dos.cuts(), 1u);
}

// The last line is empty and comes back because its CR LF was written; the line of 1,000 bytes
// runs over a block.
TEST_F(TextFilesTest, WrittenLinesReadBackUnchanged) {
  Lines lines = {"[Engine.GameEngine]", "", "ServerPackages=Core",
                 std::string(1000, 'q'), "tab\there", ""};
  files.open_for_writing("w.txt", 2);
  for (const std::string& line : lines) files.write_line(2, line);
  files.close_file(2);
  files.open_for_reading("w.txt", 1);
  EXPECT_EQ(lines_of(1), lines);
}

// A line is written unchanged, so an LF in it reads back as a line end.
TEST_F(TextFilesTest, WrittenLineHoldingAnLfReadsBackAsTwoLines) {
  files.open_for_writing("w.txt", 2);
  files.write_line(2, "a\nb");
  files.close_file(2);
  files.open_for_reading("w.txt", 1);
  EXPECT_EQ(lines_of(1), (Lines{"a", "b"}));
}

// --- Read-write files and file_length --------------------------------------

TEST_F(TextFilesTest, OpenReadWriteOfAMissingFileLeavesItEmpty) {
  files.open_read_write("kvb_rune.bak", 1);
  EXPECT_EQ(files.file_length(1), 0);
  files.close_file(1);
  EXPECT_EQ(folder_names(folder.path()), (Lines{"kvb_rune.bak"}));
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), "");
}

// A file opened this way is only measured. Unlike a writing file it is not cut when it closes, so
// the list of writes stays empty and the bytes, which take on many values, stay as they were.
TEST_F(TextFilesTest, OpenReadWriteMeasuresAnExistingFileUnchanged) {
  std::string bytes;
  for (int i = 0; i < 1234; ++i) bytes += char(i * 7);
  write_file(folder / "kvb_rune.bak", bytes);
  files.open_read_write("kvb_rune.bak", 1);
  EXPECT_EQ(files.file_length(1), 1234);
  EXPECT_EQ(files.file_length(1), 1234);
  files.close_file(1);
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), bytes);
  EXPECT_TRUE(dos.writes.empty());
  EXPECT_EQ(dos.creates, 0);
}

// The open tries three kinds of access in turn, and on a read-only file the first two are refused.
// Reading alone is enough to measure the length.
TEST_F(TextFilesTest, OpenReadWriteOfAReadOnlyFileOpensForReading) {
  write_file(folder / "kvb_rune.bak", std::string(777, 'r'));
  make_read_only(folder / "kvb_rune.bak");
  files.open_read_write("kvb_rune.bak", 1);
  EXPECT_EQ(files.file_length(1), 777);
  files.close_file(1);
  EXPECT_EQ(dos.opens,
            (std::vector<Access>{Access::kReadWrite, Access::kWrite,
                                 Access::kRead}));
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), std::string(777, 'r'));
}

// The length is the physical one, 97 + 2 + 1 bytes, although reading stops in front of the Ctrl-Z.
// The last query comes at the end of the file and must give the same answer.
TEST_F(TextFilesTest, FileLengthCountsAFinalCtrlZ) {
  const std::string bytes = std::string(97, 'z') + CRLF + CTRL_Z;
  write_file(folder / "t.txt", bytes);
  files.open_read_write("t.txt", 1);
  EXPECT_EQ(files.file_length(1), 100);
  files.open_for_reading("t.txt", 2);
  EXPECT_EQ(files.file_length(2), 100);
  EXPECT_EQ(lines_of(2), (Lines{std::string(97, 'z')}));
  EXPECT_EQ(files.file_length(2), 100);
}

TEST_F(TextFilesTest, FileLengthOfAReadingFileKeepsItsPlace) {
  Lines lines;
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    lines.push_back("line " + std::to_string(i));
    bytes += lines.back() + CRLF;
  }
  write_file(folder / "t.txt", bytes);
  files.open_for_reading("t.txt", 1);
  Lines got;
  for (int i = 0; i < 150; ++i) {
    got.emplace_back(files.read_line(1).bytes());
    if (i % 37 == 0) {
      EXPECT_EQ(files.file_length(1), static_cast<std::int32_t>(bytes.size()));
    }
  }
  for (const std::string& line : lines_of(1)) got.push_back(line);
  EXPECT_EQ(got, lines);
}

// --- Same bytes --------------------------------------------------------------

TEST_F(TextFilesTest, SameBytesComparesEveryByteToThePhysicalEnd) {
  struct Case {
    const char* what;
    std::string first;
    std::string second;
    bool same;
  } cases[] = {
      {"both empty", "", "", true},
      {"equal over several buffers", std::string(2000, 'e'),
       std::string(2000, 'e'), true},
      {"one a prefix of the other", std::string(600, 'e'),
       std::string(601, 'e'), false},
      {"differ only after a Ctrl-Z", "A" + CTRL_Z + "x", "A" + CTRL_Z + "y",
       false},
      {"equal with Ctrl-Z and NUL", "A" + CTRL_Z + NUL + "x",
       "A" + CTRL_Z + NUL + "x", true},
      {"differ in the last byte of the second buffer",
       std::string(1023, 'e') + "1", std::string(1023, 'e') + "2", false},
      {"differ in case", "rune", "RUNE", false},
      {"Ctrl-Z against another byte", "A" + CTRL_Z, "AB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compared(c.first, c.second,
                       [&](int a, int b) { return files.same_bytes(a, b); }),
              c.same);
  }
}

// --- What a cut copy leaves -------------------------------------------------

TEST_F(TextFilesTest, CutCopyIsABeginningThenNothingOrNulBytes) {
  struct Case {
    const char* what;
    std::string copy;
    std::string whole;
    bool cut;
  } cases[] = {
      {"empty, of a file", "", "abc", true},
      {"empty, of an empty file", "", "", false},
      {"a beginning", "ab", "abc", true},
      {"the whole", "abc", "abc", false},
      {"longer", "abcd", "abc", false},
      {"another byte", "ax", "abc", false},
      {"NUL bytes up to the length", "a" + NUL + NUL, "abc", true},
      {"NUL bytes alone, in the full length", NUL + NUL + NUL, "abc", true},
      {"NUL bytes past the length", "a" + NUL + NUL + NUL, "abc", false},
      {"a byte of the whole after a NUL", "a" + NUL + "c", "abc", false},
      {"NUL bytes of the whole and of the cut",
       "a" + NUL + "b" + NUL + NUL + NUL, "a" + NUL + "b" + NUL + "c" + NUL,
       true},
      {"a Ctrl-Z is a byte like any other", "a" + CTRL_Z, "a" + CTRL_Z + "b",
       true},
      {"a beginning over several buffers", std::string(1500, 'e'),
       std::string(2000, 'e'), true},
      {"NUL bytes from the second buffer on",
       std::string(600, 'e') + std::string(900, '\0'), std::string(1500, 'e'),
       true},
      {"a byte after NUL bytes in the third buffer",
       std::string(600, 'e') + std::string(900, '\0') + "e",
       std::string(1501, 'e'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compared(c.copy, c.whole,
                       [&](int a, int b) { return files.holds_cut_copy(a, b); }),
              c.cut);
  }
}

// --- Files that may not be there to read ------------------------------------

// A file that is missing or longer than DOS knows is no file to read; one
// that is refused, or a lookup that fails, is the open's report.
TEST_F(TextFilesTest, MissingOrTooLongFileIsNoFileToRead) {
  write_file(folder / "present.txt", "p" + CRLF);
  ASSERT_TRUE(std::filesystem::create_directory(folder / "folder"));
  write_file(folder / "long.txt", "");
  std::filesystem::resize_file(folder / "long.txt", platform::kLongestFile + 1);
  for (const char* name : {"missing.txt", "long.txt"}) {
    SCOPED_TRACE(name);
    // These two answer false where open_for_reading would raise an error. Other refusals are still
    // raised: a missing folder gives 76 and a folder in place of the file 75.
    EXPECT_FALSE(files.opens_for_reading(name, 5));
    EXPECT_FALSE(files.opens_for_comparing(name, 5));
    // Nothing is open under the number.
    files.open_for_reading("present.txt", 5);
    files.close_file(5);
  }
  // The too long file was refused by its length alone, without a read.
  EXPECT_EQ(dos.reads, 0);
  EXPECT_TRUE(files.opens_for_reading("PRESENT.TXT", 5));
  EXPECT_EQ(files.read_line(5).bytes(), "p");
  files.close_file(5);
  EXPECT_EQ(error_of([&] { files.opens_for_reading("nodir/x.txt", 5); }), 76);
  EXPECT_EQ(error_of([&] { files.opens_for_comparing("folder", 5); }), 75);
  EXPECT_EQ(folder_names(folder.path()),
            (Lines{"folder", "long.txt", "present.txt"}));
}

// --- Comparing outputs -------------------------------------------------------

// Lines written to a comparing output, as the scan writes them: a line in
// its own block, lines that fill several blocks, plain lines copied at once.
std::string written_lines(TextFiles& files, int to) {
  // Returns the bytes that the lines must make, 2,015 in all and so four blocks. Both a writing
  // and a comparing output are fed by it, which makes their inputs the same.
  std::string written;
  auto write = [&](const std::string& line) {
    files.write_line(to, line);
    written += line + CRLF;
  };
  write("[Engine.GameEngine]");
  for (int i = 0; i < 100; ++i) write("Key" + std::to_string(i) + "=value");
  write(std::string(700, 'v'));
  write("");
  return written;
}

TEST_F(TextFilesTest, ComparingOutputComparesWhatIsWrittenAndWritesNothing) {
  // The writing run gets its own string memory and file numbers, so the comparing run starts with
  // nothing left from it.
  StringMemory strings_of_the_other_run;
  TextFiles writing{dos, strings_of_the_other_run};
  writing.open_for_writing("written.txt", 1);
  const std::string written = written_lines(writing, 1);
  writing.close_file(1);
  // Makes sure that the expected bytes are what a writing output really produces; the comparisons
  // below rest on them.
  ASSERT_EQ(read_file(folder / "written.txt"), written);
  struct Case {
    const char* what;
    std::string bytes;
    bool same;
  } cases[] = {
      {"the same bytes", written, true},
      {"a byte more", written + NUL, false},
      {"a byte less", written.substr(0, written.size() - 1), false},
      {"empty", "", false},
      {"a byte other in the second block",
       written.substr(0, 600) + "x" + written.substr(601), false},
      {"in capitals", "[ENGINE.GAMEENGINE]" + written.substr(19), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "compared.txt", c.bytes);
    dos.writes.clear();
    ASSERT_TRUE(files.opens_for_comparing("compared.txt", 2));
    written_lines(files, 2);
    // Asked after the last line and before the close. The row with a byte more shows that the file
    // must also end where the written lines end, not just begin with them.
    EXPECT_EQ(files.holds_what_was_written(2), c.same);
    files.close_file(2);
    EXPECT_TRUE(dos.writes.empty());
    EXPECT_EQ(read_file(folder / "compared.txt"), c.bytes);
  }
}

// Lines with LF are compared in the form in which they would be written, with CR LF. So the file
// with CR LF matches, and a file equal to the source does not.
TEST_F(TextFilesTest, LinesCopiedAtOnceIntoAComparingOutputAreCompared) {
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "Key" + std::to_string(i) + "=1" + LF;
  std::string with_crlf;
  for (int i = 0; i < 300; ++i)
    with_crlf += "Key" + std::to_string(i) + "=1" + CRLF;
  write_file(folder / "lf.txt", lines);
  for (const std::string& compared : {with_crlf, lines}) {
    write_file(folder / "compared.txt", compared);
    files.open_for_reading("lf.txt", 1);
    ASSERT_TRUE(files.opens_for_comparing("compared.txt", 2));
    while (!files.at_end(1)) {
      files.write_line(2, files.read_line(1));
      files.copy_plain_lines(1, 2, "[Engine.GameEngine]");
    }
    EXPECT_EQ(files.holds_what_was_written(2), compared == with_crlf);
    files.close_file(1);
    files.close_file(2);
  }
  EXPECT_TRUE(dos.writes.empty());
}

// A comparing output reads one block for each block written, and stops at
// the first that differs.
TEST_F(TextFilesTest, ComparingOutputReadsNoFurtherThanTheFirstDifference) {
  write_file(folder / "compared.txt", std::string(5000, 'x'));
  ASSERT_TRUE(files.opens_for_comparing("compared.txt", 2));
  for (int i = 0; i < 50; ++i) files.write_line(2, std::string(98, 'y'));
  EXPECT_EQ(dos.reads, 1);
  EXPECT_FALSE(files.holds_what_was_written(2));
  EXPECT_EQ(dos.reads, 1);
  files.close_file(2);
}

// A UTF-16 file's lines scanned into a comparing output that took its
// encoding: its mark and units are compared exactly as they would be
// written, a lone LF unit written as CR LF, plain lines copied at once.
TEST_F(TextFilesTest, ComparingOutputComparesUtf16UnitsAsTheyAreWritten) {
  std::string lf_lines;
  std::string crlf_lines;
  for (int i = 0; i < 300; ++i) {
    std::string line = "Key" + std::to_string(i) + "=\u0416\u2605";
    lf_lines += line + LF;
    crlf_lines += line + CRLF;
  }
  const std::string long_line(700, 'v');
  lf_lines += long_line + LF;
  crlf_lines += long_line + CRLF;
  for (ByteOrder order : {ByteOrder::kLowFirst, kHighFirst}) {
    SCOPED_TRACE(order == kHighFirst ? "high byte first" : "low byte first");
    ByteOrder other = order == kHighFirst ? ByteOrder::kLowFirst : kHighFirst;
    write_file(folder / "lf.txt", testing_support::in_utf16(lf_lines, order));
    const std::string written = testing_support::in_utf16(crlf_lines, order);
    std::string last_unit_other = written;
    // The last four bytes are the CR unit and the LF unit, so this changes the first byte of the
    // CR. Low byte first, 0Dh becomes 0Ch; high byte first, 00h becomes 01h and the unit 010Dh.
    last_unit_other[last_unit_other.size() - 4] ^= 1;
    struct Case {
      const char* what;
      std::string bytes;
      bool same;
    } cases[] = {
        {"the same units", written, true},
        {"the lines as read, LF alone",
         testing_support::in_utf16(lf_lines, order), false},
        {"the other byte order", testing_support::in_utf16(crlf_lines, other),
         false},
        {"without the mark", written.substr(2), false},
        {"8-bit text", crlf_lines, false},
        {"a unit more", written + std::string(2, '\0'), false},
        {"a byte less", written.substr(0, written.size() - 1), false},
        {"the last line's CR another unit", last_unit_other, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      write_file(folder / "compared.txt", c.bytes);
      dos.writes.clear();
      files.open_for_reading("lf.txt", 1);
      ASSERT_TRUE(files.opens_for_comparing("compared.txt", 2));
      // Puts the mark into what is compared. The row without the mark and the row of 8-bit text
      // fail to match because of it.
      files.encode_like(2, 1);
      while (!files.at_end(1)) {
        files.write_line(2, files.read_line(1));
        files.copy_plain_lines(1, 2, "[Engine.GameEngine]");
      }
      EXPECT_EQ(files.holds_what_was_written(2), c.same);
      files.close_file(1);
      files.close_file(2);
      EXPECT_TRUE(dos.writes.empty());
      EXPECT_EQ(read_file(folder / "compared.txt"), c.bytes);
    }
  }
}

// Writing and reading files both give error 54, since they hold no comparison to ask about; a
// number that is not open gives error 52.
TEST_F(TextFilesTest, OnlyAComparingOutputIsAskedWhatItHolds) {
  files.open_for_writing("w.txt", 1);
  EXPECT_EQ(error_of([&] { files.holds_what_was_written(1); }), 54);
  files.close_file(1);
  write_file(folder / "r.txt", "r");
  files.open_for_reading("r.txt", 1);
  EXPECT_EQ(error_of([&] { files.holds_what_was_written(1); }), 54);
  EXPECT_EQ(error_of([&] { files.holds_what_was_written(3); }), 52);
  files.close_file(1);
}

// --- Names and numbers -----------------------------------------------------

TEST_F(TextFilesTest, NamesAreLookedUpWithoutRegardToCase) {
  write_file(folder / "Rune.ini", "[Engine.GameEngine]" + CRLF);
  for (const char* name : {"rune.ini", "RUNE.INI", "Rune.ini", "rUNE.iNI"}) {
    SCOPED_TRACE(name);
    files.open_for_reading(name, 1);
    EXPECT_EQ(lines_of(1), (Lines{"[Engine.GameEngine]"}));
    files.close_file(1);
  }
  // The name differs from the one on disk in case only. The existing file is written and keeps its
  // spelling, and no second file appears beside it.
  files.open_for_writing("RUNE.INI", 2);
  files.write_line(2, "new");
  files.close_file(2);
  EXPECT_EQ(folder_names(folder.path()), (Lines{"Rune.ini"}));
  EXPECT_EQ(read_file(folder / "Rune.ini"), "new" + CRLF);
}

// When no file matches, the new one gets the capitals of the name passed in, both for writing and
// for read-write opens.
TEST_F(TextFilesTest, CreatedFileGetsTheNameAsWritten) {
  files.open_for_writing("KvO_Rune.INI", 2);
  files.close_file(2);
  files.open_read_write("Kvb_Rune.Bak", 1);
  files.close_file(1);
  EXPECT_EQ(folder_names(folder.path()),
            (Lines{"KvO_Rune.INI", "Kvb_Rune.Bak"}));
}

// Case is ignored in folder names as well, backslash and slash both separate, and the parts . and
// .. are resolved on the way.
TEST_F(TextFilesTest, NamesInASubfolderAreLookedUpCaseBlind) {
  ASSERT_TRUE(std::filesystem::create_directory(folder / "System"));
  write_file(folder / "System/Rune.ini", "x" + CRLF);
  files.open_for_reading("system\\RUNE.INI", 1);
  EXPECT_EQ(lines_of(1), (Lines{"x"}));
  files.open_for_reading("./SYSTEM/../System/rune.ini", 2);
  EXPECT_EQ(lines_of(2), (Lines{"x"}));
}

// Naming the current drive (C: on POSIX) changes nothing: the resolved
// names are the same, and so must be the file.
TEST_F(TextFilesTest, NameWithTheCurrentDriveLetterNamesTheSameFile) {
  // Drive 0 is a, 1 is b and so on, so the test names whichever drive the backend reports as
  // current.
  const char drive = static_cast<char>('a' + dos.current_drive());
  const std::string small = std::string(1, drive) + ":";
  const std::string capital = std::string(1, platform::ascii_upper(drive)) + ":";
  write_file(folder / "rune.ini", "x" + CRLF);
  int error = error_of([&] { files.open_for_reading(small + "rune.ini", 1); });
  EXPECT_EQ(error, 0) << "\"" << small << "rune.ini\" should open rune.ini";
  // The lines are read only if the open worked; otherwise the read would raise an error of its own
  // and hide the message above.
  if (error == 0) {
    EXPECT_EQ(lines_of(1), (Lines{"x"}));
  }
  files.close_file(1);
  EXPECT_EQ(
      error_of([&] { files.open_for_writing(capital + "KVO_RUNE.INI", 2); }), 0);
  files.close_file(2);
  EXPECT_EQ(folder_names(folder.path()), (Lines{"KVO_RUNE.INI", "rune.ini"}))
      << "the file is created under its name, without the drive";
}

struct OpenErrorCase {
  const char* what;
  Opening how;
  std::string name;
  int error;
};

// Holds the error number for each kind of bad name. A missing last part gives 53 and a missing
// folder before it 76; a folder or a read-only file gives 75, a forbidden character 64 and an
// empty name 52. Several rows appear for more than one way of opening, since each has its own path
// to the disk.
TEST_F(TextFilesTest, OpensOfRealFilesRaiseTheirErrors) {
  write_file(folder / "present.txt", "p" + CRLF);
  write_file(folder / "locked.txt", "l" + CRLF);
  make_read_only(folder / "locked.txt");
  write_file(folder / "kvo_rune.ini", "leftover" + CRLF);
  make_read_only(folder / "kvo_rune.ini");
  ASSERT_TRUE(std::filesystem::create_directory(folder / "folder"));
  const OpenErrorCase cases[] = {
      {"missing file", Opening::kReading, "missing.txt", 53},
      {"missing folder", Opening::kReading, "nodir/x.txt", 76},
      {"missing folder", Opening::kWriting, "nodir/x.txt", 76},
      {"missing folder", Opening::kReadWrite, "nodir/x.txt", 76},
      {"missing folder, backslash", Opening::kReading, "nodir\\x.txt", 76},
      {"missing folder, backslash", Opening::kWriting, "nodir\\x.txt", 76},
      {"missing folder, backslash", Opening::kReadWrite, "nodir\\x.txt", 76},
      {"a file used as a folder", Opening::kReading, "present.txt/x", 76},
      {"a file used as a folder", Opening::kWriting, "present.txt/x", 76},
      {"read-only file", Opening::kWriting, "locked.txt", 75},
      {"read-only leftover work file", Opening::kWriting, "KVO_RUNE.INI", 75},
      {"a folder", Opening::kReading, "folder", 75},
      {"a folder", Opening::kWriting, "folder", 75},
      {"a folder", Opening::kReadWrite, "FOLDER", 75},
      {"empty name", Opening::kReading, "", 52},
      {"empty name", Opening::kWriting, "", 52},
      {"empty name", Opening::kReadWrite, "", 52},
      {"plus", Opening::kReading, "a+b", 64},
      {"plus", Opening::kWriting, "a+b", 64},
      {"semicolon", Opening::kReadWrite, "a;b", 64},
      {"double quote", Opening::kWriting, "x\"y", 64},
      {"colon after the drive", Opening::kReading, "c:d:e", 64},
      {"wildcard", Opening::kReading, "*.ini", 64},
      {"wildcard", Opening::kWriting, "rune.in?", 64},
      {"control byte", Opening::kWriting, "a\tb", 64},
  };
  for (const OpenErrorCase& c : cases) {
    SCOPED_TRACE(std::string(opening_name(c.how)) + " \"" + c.name + "\": " +
                 c.what);
    // Number 5 is used for each row, so a failed open that kept the number would spoil the open
    // that follows.
    EXPECT_EQ(error_of([&] { open(c.how, c.name, 5); }), c.error);
    // A failed open leaves the number free.
    EXPECT_EQ(error_of([&] { files.open_for_reading("present.txt", 5); }), 0);
    files.close_file(5);
  }
  EXPECT_EQ(folder_names(folder.path()),
            (Lines{"folder", "kvo_rune.ini", "locked.txt", "present.txt"}))
      << "no failed open leaves a file behind";
  EXPECT_EQ(read_file(folder / "locked.txt"), "l" + CRLF);
  EXPECT_EQ(read_file(folder / "kvo_rune.ini"), "leftover" + CRLF);
}

TEST_F(TextFilesTest, ReadOnlyFileOpensForReading) {
  write_file(folder / "locked.txt", "l" + CRLF);
  make_read_only(folder / "locked.txt");
  files.open_for_reading("locked.txt", 1);
  EXPECT_EQ(lines_of(1), (Lines{"l"}));
}

TEST_F(TextFilesTest, WildcardBeforeTheLastComponentIsNoBadName) {
  // The name is accepted; the folder "di?r" does not exist.
  EXPECT_EQ(error_of([&] { files.open_for_reading("di?r/x", 1); }), 76);
  // Where the file system allows the name, it reaches the folder as written.
  std::error_code name_not_allowed;
  // The overload with an error code returns instead of throwing when the system refuses the name.
  // The test then ends here, with its first half already checked.
  if (!std::filesystem::create_directory(folder / "di?r", name_not_allowed))
    return;
  write_file(folder / "di?r/x", "w" + CRLF);
  files.open_for_reading("di?r/x", 1);
  EXPECT_EQ(lines_of(1), (Lines{"w"}));
}

// A discarding output takes lines as a writing file does, line by line and
// as plain lines copied at once, and leaves no trace: no open, no create,
// no write and no close reaches the system.
TEST_F(TextFilesTest, DiscardingOutputTakesLinesAndWritesNothing) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += "Key" + std::to_string(i) + "=1" + CRLF;
  write_file(folder / "in.txt", bytes);
  files.open_for_reading("in.txt", 1);
  // Taken after the source is open, so the later comparison shows only what the discarding output
  // and the copy did.
  const std::size_t opens = dos.opens.size();
  const int closes = dos.closes;
  files.open_for_discarding(2);
  Lines read;
  while (!files.at_end(1)) {
    read.emplace_back(files.read_line(1).bytes());
    // A line read and written by hand lets the loop move on past whatever stopped the copy at
    // once, such as the end of a block.
    files.write_line(2, read.back());
    files.copy_plain_lines(1, 2, "[Engine.GameEngine]");
  }
  // Far larger than the buffer of 512 bytes, so the output must let go of full blocks without a
  // write.
  files.write_line(2, std::string(5000, 'x'));
  files.close_file(2);
  EXPECT_LT(read.size(), 10u) << "most went as plain lines";
  EXPECT_EQ(dos.opens.size(), opens);
  EXPECT_EQ(dos.creates, 0);
  EXPECT_TRUE(dos.writes.empty());
  EXPECT_EQ(dos.closes, closes);
  EXPECT_EQ(folder_names(folder.path()), Lines{"in.txt"});
  EXPECT_EQ(read_file(folder / "in.txt"), bytes);
  EXPECT_EQ(error_of([&] { files.open_for_discarding(1); }), 55);
  EXPECT_EQ(error_of([&] { files.open_for_discarding(0); }), 52);
  EXPECT_EQ(error_of([&] { files.read_line(2); }), 52)
      << "the number is free again";
}

// Numbers outside the range are refused for the three ways of opening before the file is touched.
// The end of the test shows that 1 and 255 themselves are allowed, with the same file open under
// both.
TEST_F(TextFilesTest, FileNumbersOutside1To255AreError52) {
  write_file(folder / "present.txt", "p");
  for (int number : {0, 256, -1, 1000}) {
    for (Opening how :
         {Opening::kReading, Opening::kWriting, Opening::kReadWrite}) {
      SCOPED_TRACE(std::string(opening_name(how)) + " as " +
                   std::to_string(number));
      EXPECT_EQ(error_of([&] { open(how, "present.txt", number); }), 52);
    }
  }
  EXPECT_EQ(read_file(folder / "present.txt"), "p");
  files.open_for_reading("present.txt", 1);
  files.open_for_reading("present.txt", 255);
  EXPECT_FALSE(files.at_end(255));
}

// The order of the checks is the name, then the number, then the disk. The name a+b gives 64 even
// with number 0 or a number in use, while a missing file under a number in use gives 55 and not
// 53.
TEST_F(TextFilesTest, TheNameIsJudgedBeforeTheNumber) {
  EXPECT_EQ(error_of([&] { files.open_for_reading("a+b", 0); }), 64);
  EXPECT_EQ(error_of([&] { files.open_for_reading("", 0); }), 52);
  files.open_read_write("x.txt", 1);
  EXPECT_EQ(error_of([&] { files.open_for_reading("a+b", 1); }), 64);
  EXPECT_EQ(error_of([&] { files.open_for_reading("missing.txt", 1); }), 55)
      << "the number is judged before the disk";
}

// A second open under the same number must fail without disturbing the first file, which is read
// afterwards, and without cutting b.txt, although one of the attempts was for writing.
TEST_F(TextFilesTest, NumberInUseIsError55) {
  write_file(folder / "a.txt", "a" + CRLF);
  write_file(folder / "b.txt", "b" + CRLF);
  files.open_for_reading("a.txt", 1);
  for (Opening how :
       {Opening::kReading, Opening::kWriting, Opening::kReadWrite}) {
    SCOPED_TRACE(opening_name(how));
    EXPECT_EQ(error_of([&] { open(how, "b.txt", 1); }), 55);
  }
  EXPECT_EQ(read_file(folder / "b.txt"), "b" + CRLF);
  EXPECT_EQ(lines_of(1), (Lines{"a"})) << "file 1 is still the first one";
  files.close_file(1);
  files.open_for_reading("b.txt", 1);
  EXPECT_EQ(lines_of(1), (Lines{"b"}));
}

// The names are compared after they are resolved, so other capitals or a leading dot folder do not
// get around the check. A file already open in whatever way cannot be opened for writing as well.
TEST_F(TextFilesTest, SameResolvedNameForWritingIsError55) {
  struct Case {
    const char* what;
    Opening first;
    std::string first_name;
    std::string second_name;
  } cases[] = {
      {"writing twice, other case", Opening::kWriting, "work.ini", "WORK.INI"},
      {"writing twice, dot folder", Opening::kWriting, "work.ini",
       ".\\Work.Ini"},
      {"open for reading, then writing", Opening::kReading, "work.ini",
       "Work.ini"},
      {"open read-write, then writing", Opening::kReadWrite, "work.ini",
       "work.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "work.ini", "w" + CRLF);
    open(c.first, c.first_name, 1);
    EXPECT_EQ(error_of([&] { files.open_for_writing(c.second_name, 2); }), 55);
    files.close_file(1);
    // In the rows that first open for writing, closing that file has cut it to nothing, so only
    // the other rows can expect the old contents.
    if (c.first != Opening::kWriting) {
      EXPECT_EQ(read_file(folder / "work.ini"), "w" + CRLF);
    }
    // Number 2 stayed free.
    files.open_for_writing(c.second_name, 2);
    files.close_file(2);
  }
}

// The opposite order is allowed: a file open for writing can be opened again to read. The reader
// still finds the old line, because nothing has been written out yet.
TEST_F(TextFilesTest, AFileOpenForWritingMayAlsoBeOpenedForReading) {
  write_file(folder / "work.ini", "w" + CRLF);
  files.open_for_writing("work.ini", 2);
  files.open_for_reading("WORK.INI", 1);
  files.open_read_write("Work.ini", 3);
  files.open_for_reading("work.ini", 4);
  EXPECT_EQ(lines_of(1), (Lines{"w"}));
}

// The wrong mode gives 54, except that read_line on a writing file gives 62. A number that is not
// open or out of range gives 52 in each of these calls.
TEST_F(TextFilesTest, WrongModeAndNumbersNotOpen) {
  write_file(folder / "r.txt", "r" + CRLF);
  files.open_for_reading("r.txt", 1);
  files.open_for_writing("w.txt", 2);
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  } cases[] = {
      {"at_end on a writing file", [&] { files.at_end(2); }, 54},
      {"read_line on a writing file", [&] { files.read_line(2); }, 62},
      {"write_line on a reading file", [&] { files.write_line(1, "x"); }, 54},
      {"file_length of a number not open", [&] { files.file_length(3); }, 52},
      {"at_end of a number not open", [&] { files.at_end(3); }, 52},
      {"read_line of a number not open", [&] { files.read_line(3); }, 52},
      {"write_line to a number not open", [&] { files.write_line(3, "x"); },
       52},
      {"file_length of number 0", [&] { files.file_length(0); }, 52},
      {"at_end of number 256", [&] { files.at_end(256); }, 52},
      {"read_line of number -1", [&] { files.read_line(-1); }, 52},
      {"write_line to number 0", [&] { files.write_line(0, "x"); }, 52},
      {"same_bytes with a writing file", [&] { files.same_bytes(1, 2); }, 54},
      {"same_bytes with a number not open", [&] { files.same_bytes(3, 1); },
       52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.action), c.error);
  }
  EXPECT_EQ(read_file(folder / "r.txt"), "r" + CRLF);
  EXPECT_EQ(lines_of(1), (Lines{"r"})) << "the reading file was not disturbed";
  files.close_file(2);
  EXPECT_EQ(read_file(folder / "w.txt"), "");
}

// Closing is silent for a free number and even for one out of range, so a caller can close without
// asking first. The second close of number 1 must not reach the system either.
TEST_F(TextFilesTest, CloseFileOfANumberNotOpenDoesNothing) {
  for (int number : {1, 7, 255, 0, 256, -3}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(error_of([&] { files.close_file(number); }), 0);
  }
  EXPECT_EQ(dos.closes, 0);
  files.open_for_writing("w.txt", 1);
  files.write_line(1, "a");
  files.close_file(1);
  files.close_file(1);
  EXPECT_EQ(dos.closes, 2) << "the create's close and the file's own";
  EXPECT_EQ(read_file(folder / "w.txt"), "a" + CRLF);
}

TEST_F(TextFilesTest, CloseAllFilesClosesEveryFileOnce) {
  write_file(folder / "r.txt", "r" + CRLF);
  files.open_for_reading("r.txt", 1);
  files.open_for_writing("w.txt", 2);
  files.open_read_write("rw.txt", 255);
  files.write_line(2, "written");
  // The two files that did not exist have already had a close each, right after they were created.
  // Counting from here leaves the three closes of the files themselves.
  int closes_before = dos.closes;
  files.close_all_files();
  EXPECT_EQ(dos.closes - closes_before, 3);
  EXPECT_EQ(read_file(folder / "w.txt"), "written" + CRLF);
  files.close_all_files();
  EXPECT_EQ(dos.closes - closes_before, 3) << "nothing is left open";
  files.open_for_reading("r.txt", 1);
  files.open_for_reading("w.txt", 2);
  files.open_for_reading("rw.txt", 255);
  EXPECT_EQ(lines_of(2), (Lines{"written"}));
}

// --- Full disk ---------------------------------------------------------------

TEST_F(TextFilesTest, BytesThatTheFullDiskTookStayInTheFile) {
  for (bool as_string : {false, true}) {
    SCOPED_TRACE(as_string ? "as a string" : "as a text");
    write_file(folder / "w.txt", std::string(2000, 'o'));
    files.open_for_writing("w.txt", 2);
    // Set again for each round, because the last one used it up. The open before it has written
    // nothing, so all 700 bytes are left for the lines.
    dos.disk_room = 700;
    std::string written;
    int error = 0;
    int lines = 0;
    for (; lines < 40 && !error; ++lines) {
      std::string text(48, char('a' + lines % 26));
      error = error_of([&] { write_text(as_string, 2, text); });
      written += text + CRLF;
    }
    EXPECT_EQ(error, 61);
    EXPECT_EQ(lines, 21) << "the line that holds byte 1,025 fills the disk";
    EXPECT_EQ(read_file(folder / "w.txt"), written.substr(0, 700));
    // The close raises nothing although the disk is still full, and the 700 bytes already taken
    // stay.
    EXPECT_EQ(error_of([&] { files.close_file(2); }), 0);
    EXPECT_EQ(read_file(folder / "w.txt"), written.substr(0, 700));
  }
}

// --- Refusals that only a scripted DOS can give ------------------------------

struct ScriptedOpenCase {
  const char* what;
  Opening how;
  bool exists;  // whether the file is on disk before the open
  Call call;
  // Which call of that kind fails, counted from 1 as the stack starts. For a missing file the
  // first open finds nothing and the second is the one after the create.
  int nth;
  DosFailure failure;
  // True makes the later calls of that kind fail too. Rows for read-write opens use it because a
  // single refusal is overcome by the next kind of access.
  bool persistent;
  DosVersion version;
  int error;  // 0: the open succeeds
};

const DosVersion kDos5{5, 0};
const DosVersion kDos3{3, 0};
// The oldest version in the table, where the same refusal can give another number: a sharing
// violation on an open is 75 here and 70 on the other two, and a denied create is 67 here and 75
// there.
const DosVersion kDos2{2, 10};

std::vector<ScriptedOpenCase> scripted_open_cases() {
  // These four have the same code and differ in the extended code at most. So rows that differ
  // only in the failure show where the extended code decides the error.
  const DosFailure sharing = dos_error(5, 0x20);
  const DosFailure locked = dos_error(5, 0x21);
  const DosFailure denied = dos_error(5);
  const DosFailure directory_full = dos_error(5, 0x52);
  const Opening R = Opening::kReading, W = Opening::kWriting,
                RW = Opening::kReadWrite;
  return {
      {"open: sharing violation, DOS 5", R, true, Call::kOpen, 1, sharing,
       false, kDos5, 70},
      {"open: sharing violation, DOS 5", W, true, Call::kOpen, 1, sharing,
       false, kDos5, 70},
      {"open: sharing violation on every try, DOS 5", RW, true, Call::kOpen, 1,
       sharing, true, kDos5, 70},
      {"open: sharing violation, DOS 2.10", R, true, Call::kOpen, 1, sharing,
       false, kDos2, 75},
      {"open: sharing violation, DOS 2.10", W, true, Call::kOpen, 1, sharing,
       false, kDos2, 75},
      {"open: sharing violation on every try, DOS 2.10", RW, true, Call::kOpen,
       1, sharing, true, kDos2, 75},
      {"open: lock violation, DOS 3.0", R, true, Call::kOpen, 1, locked, false,
       kDos3, 70},
      {"open: lock violation, DOS 2.10", W, true, Call::kOpen, 1, locked,
       false, kDos2, 75},
      {"open: plain denial, DOS 5", R, true, Call::kOpen, 1, denied, false,
       kDos5, 75},
      {"open: directory full is no sharing error", W, true, Call::kOpen, 1,
       directory_full, false, kDos5, 75},
      {"open: denied for reading and writing, then writing works", RW, true,
       Call::kOpen, 1, denied, false, kDos5, 0},
      {"open: too many open files", R, true, Call::kOpen, 1, dos_error(4),
       false, kDos5, 53},
      {"open: too many open files", W, true, Call::kOpen, 1, dos_error(4),
       false, kDos5, 67},
      {"open: too many open files", RW, true, Call::kOpen, 1, dos_error(4),
       false, kDos5, 75},
      {"open: a file that is there taken for missing", RW, true, Call::kOpen,
       1, dos_error(2), false, kDos5, 0},
      {"open: a file that is there taken for missing on every try", RW, true,
       Call::kOpen, 1, dos_error(2), true, kDos5, 53},
      {"create: directory full", W, false, Call::kCreate, 1, directory_full,
       false, kDos5, 67},
      {"create: directory full", RW, false, Call::kCreate, 1, directory_full,
       false, kDos5, 67},
      {"create: denied, DOS 5", W, false, Call::kCreate, 1, denied, false,
       kDos5, 75},
      {"create: denied, DOS 5", RW, false, Call::kCreate, 1, denied, false,
       kDos5, 75},
      {"create: denied, DOS 3.0", W, false, Call::kCreate, 1, denied, false,
       kDos3, 75},
      {"create: denied, DOS 2.10", W, false, Call::kCreate, 1, denied, false,
       kDos2, 67},
      {"create: denied, DOS 2.10", RW, false, Call::kCreate, 1, denied, false,
       kDos2, 67},
      {"create: file not found", W, false, Call::kCreate, 1, dos_error(2),
       false, kDos5, 53},
      {"create: file not found", RW, false, Call::kCreate, 1, dos_error(2),
       false, kDos5, 53},
      {"create: path not found", W, false, Call::kCreate, 1, dos_error(3),
       false, kDos5, 67},
      {"create: path not found", RW, false, Call::kCreate, 1, dos_error(3),
       false, kDos5, 75},
      {"create: too many open files", W, false, Call::kCreate, 1, dos_error(4),
       false, kDos5, 67},
      {"create: too many open files", RW, false, Call::kCreate, 1,
       dos_error(4), false, kDos5, 75},
      {"create: the file is there, yet missing to the open after it", RW,
       false, Call::kCreate, 1, dos_error(0x50), false, kDos5, 53},
      {"open after create: file not found", W, false, Call::kOpen, 2,
       dos_error(2), false, kDos5, 53},
      {"open after create: file not found", RW, false, Call::kOpen, 2,
       dos_error(2), false, kDos5, 53},
      {"open after create: path not found", W, false, Call::kOpen, 2,
       dos_error(3), false, kDos5, 67},
      {"open after create: path not found", RW, false, Call::kOpen, 2,
       dos_error(3), false, kDos5, 75},
      {"open after create: sharing violation", W, false, Call::kOpen, 2,
       sharing, false, kDos5, 70},
      {"open after create: sharing violation on every try", RW, false,
       Call::kOpen, 2, sharing, true, kDos5, 70},
      {"open after create: plain denial", W, false, Call::kOpen, 2, denied,
       false, kDos5, 75},
      {"open after create: denied once, then writing works", RW, false,
       Call::kOpen, 2, denied, false, kDos5, 0},
      {"open: write-protected disk", W, true, Call::kOpen, 1,
       critical_error(0x00), false, kDos5, 70},
      {"open: drive not ready", R, true, Call::kOpen, 1, critical_error(0x02),
       false, kDos5, 71},
      {"open: media not recognised", RW, true, Call::kOpen, 1,
       critical_error(0x07), false, kDos5, 72},
      {"create: write-protected disk", W, false, Call::kCreate, 1,
       critical_error(0x00), false, kDos5, 70},
      {"create: write-protected disk", RW, false, Call::kCreate, 1,
       critical_error(0x00), false, kDos2, 70},
      {"closing the created file: drive not ready", W, false, Call::kClose, 1,
       critical_error(0x02), false, kDos5, 71},
      {"closing the created file: sharing violation", RW, false, Call::kClose,
       1, sharing, false, kDos5, 70},
      {"closing the created file: plain denial", W, false, Call::kClose, 1,
       denied, false, kDos5, 75},
  };
}

TEST(TextFilesScripted, OpensJudgeEachDosRefusal) {
  for (const ScriptedOpenCase& c : scripted_open_cases()) {
    SCOPED_TRACE(std::string(opening_name(c.how)) + ", " + c.what + " (DOS " +
                 std::to_string(c.version.major) + "." +
                 std::to_string(c.version.minor) + ")");
    ScratchFolder folder;
    write_file(folder / "other.txt", "o" + CRLF);
    if (c.exists) write_file(folder / "target.txt", "t" + CRLF);
    // A new stack for each row, so the calls are counted from 1 and the version and the scripted
    // failure of one row do not reach the next.
    FileDos test_dos(folder.path());
    test_dos.version.reported = c.version;
    test_dos.faults.fail(c.call, c.nth, c.failure, c.persistent);
    StringMemory strings;
    TextFiles files(test_dos.dos, strings);
    int error = error_of([&] {
      switch (c.how) {
        case Opening::kReading:
          return files.open_for_reading("target.txt", 4);
        case Opening::kWriting:
          return files.open_for_writing("target.txt", 4);
        case Opening::kReadWrite:
          return files.open_read_write("target.txt", 4);
      }
    });
    EXPECT_EQ(error, c.error);
    if (error == 0) {
      // An open that got through after a retry must also have left a handle that works, so the
      // length is asked before the close.
      EXPECT_EQ(error_of([&] { files.file_length(4); }), 0);
      files.close_file(4);
    } else {
      // The failed open left the number free.
      test_dos.faults.fail(c.call, 1000000, {});
      EXPECT_EQ(error_of([&] { files.open_for_reading("other.txt", 4); }), 0);
      files.close_file(4);
    }
    if (c.exists) {
      // Holds for the successful opens as well as the failed ones: read-write opens change
      // nothing, and a refused writing open must not have cut the file.
      EXPECT_EQ(read_file(folder / "target.txt"), "t" + CRLF)
          << "an existing file is not changed";
    }
  }
}

// Only the first open is refused, so the second access, for writing, succeeds and reading alone is
// not tried. The length of 10 shows that a handle opened for writing can be measured too.
TEST(TextFilesScripted, ReadWriteRetriesWithWriteThenReadAccess) {
  ScratchFolder folder;
  write_file(folder / "target.txt", "0123456789");
  FileDos test_dos(folder.path());
  test_dos.faults.fail(Call::kOpen, 1, dos_error(5), false);
  StringMemory strings;
  TextFiles files(test_dos.dos, strings);
  files.open_read_write("target.txt", 1);
  EXPECT_EQ(files.file_length(1), 10);
  files.close_file(1);
  EXPECT_EQ(test_dos.dos.opens,
            (std::vector<Access>{Access::kReadWrite, Access::kWrite}));
}

// A failure of a read, write or close after the open.
struct ScriptedIoCase {
  const char* what;
  Call call;
  int nth;
  DosFailure failure;
  DosVersion version;
  int error;
};

// Builds a new backend for each row while the folder and the string memory stay. The files and the
// backend are optional so that they can be replaced in the right order.
class TextFilesScriptedIoTest : public testing::Test {
 protected:
  ~TextFilesScriptedIoTest() override { finish(); }
  // Does nothing if no files exist, so it can run before the first start and again at the end.
  void finish() {
    if (!files) return;
    close_every_file(*files);
    files.reset();
  }
  void start(const ScriptedIoCase& c) {
    // Must come first: the old files refer to the old backend, and emplace on the next line
    // destroys that one.
    finish();
    test_dos.emplace(folder.path());
    test_dos->version.reported = c.version;
    test_dos->faults.fail(c.call, c.nth, c.failure);
    files.emplace(test_dos->dos, strings);
  }
  ScratchFolder folder;
  std::optional<FileDos> test_dos;
  StringMemory strings;
  std::optional<TextFiles> files;
};

TEST_F(TextFilesScriptedIoTest, RefusedOrFailingReadsRaiseTheRulesError) {
  const ScriptedIoCase cases[] = {
      {"sharing violation, DOS 5", Call::kRead, 1, dos_error(5, 0x20), kDos5,
       70},
      {"lock violation, DOS 3.0", Call::kRead, 1, dos_error(5, 0x21), kDos3,
       70},
      {"sharing violation, DOS 2.10", Call::kRead, 1, dos_error(5, 0x20),
       kDos2, 75},
      {"plain denial", Call::kRead, 1, dos_error(5), kDos5, 75},
      {"drive not ready", Call::kRead, 1, critical_error(0x02), kDos5, 71},
      {"media not recognised", Call::kRead, 1, critical_error(0x07), kDos5,
       72},
      {"general failure", Call::kRead, 1, critical_error(0x0C), kDos5, 57},
      {"second buffer unreadable", Call::kRead, 2, critical_error(0x02),
       kDos5, 71},
  };
  for (const ScriptedIoCase& c : cases) {
    SCOPED_TRACE(c.what);
    start(c);
    // The first line with its CR LF is exactly 512 bytes, so the second line comes with the second
    // read. The row that fails read 2 thus gets through the first line and fails in the second.
    write_file(folder / "r.txt", std::string(510, 'r') + CRLF + "second" + CRLF);
    files->open_for_reading("r.txt", 1);
    int error = error_of([&] {
      files->read_line(1);
      files->read_line(1);
    });
    EXPECT_EQ(error, c.error);
    // Frees number 1, which is still open after a failed read, before the next row begins.
    files->close_all_files();
  }
}

TEST_F(TextFilesScriptedIoTest, FailingWritesRaiseTheRulesError) {
  const ScriptedIoCase cases[] = {
      {"cut refused for sharing", Call::kWrite, 1, dos_error(5, 0x20), kDos5,
       70},
      {"cut refused for sharing, DOS 2.10", Call::kWrite, 1,
       dos_error(5, 0x20), kDos2, 75},
      {"block refused", Call::kWrite, 2, dos_error(5), kDos5, 75},
      {"write-protected", Call::kWrite, 1, critical_error(0x00), kDos5, 70},
      {"write fault", Call::kWrite, 2, critical_error(0x0A), kDos5, 25},
      {"drive not ready", Call::kWrite, 2, critical_error(0x02), kDos5, 71},
  };
  for (const ScriptedIoCase& c : cases) {
    SCOPED_TRACE(c.what);
    start(c);
    files->open_for_writing("w.txt", 2);
    int error = error_of([&] {
      // Ten lines of 100 bytes. The sixth no longer fits in the buffer and sends the cut as write
      // 1 and the first block as write 2, which is why the rows use those two numbers.
      for (int i = 0; i < 10; ++i) files->write_line(2, std::string(98, 'w'));
    });
    EXPECT_EQ(error, c.error);
  }
}

// A comparing output reads where a writing file would write: a failing
// read raises the rule's error, and one at its closing frees it first.
TEST_F(TextFilesScriptedIoTest, FailingReadsOfAComparingOutputRaiseTheRulesError) {
  const ScriptedIoCase cases[] = {
      {"refused for sharing", Call::kRead, 1, dos_error(5, 0x20), kDos5, 70},
      {"plain denial", Call::kRead, 1, dos_error(5), kDos5, 75},
      {"general failure", Call::kRead, 2, critical_error(0x0C), kDos5, 57},
  };
  for (const ScriptedIoCase& c : cases) {
    for (bool closing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (closing ? ", at the close" : ""));
      start(c);
      const std::string line(98, 'c');
      // One line of 100 bytes stays in the buffer, so its comparison, and read 1, happen only in
      // close_file. Seven lines make 700 bytes: the first block is compared during the sixth line
      // and the rest at the close, which is where read 2 falls in the last row.
      int lines = closing && c.nth == 1 ? 1 : 7;
      std::string bytes;
      for (int i = 0; i < lines; ++i) bytes += line + CRLF;
      write_file(folder / "c.txt", bytes);
      ASSERT_TRUE(files->opens_for_comparing("c.txt", 2));
      int error = error_of([&] {
        for (int i = 0; i < lines; ++i) files->write_line(2, line);
        files->close_file(2);
      });
      EXPECT_EQ(error, c.error);
      // Freed, whether or not the failure came as it closed.
      files->close_all_files();
      // The same number opens again, which it could not if the failed file still held it. The
      // scripted failure came once and does not stand in the way.
      EXPECT_EQ(error_of([&] { files->open_for_reading("c.txt", 2); }), 0);
      files->close_file(2);
    }
  }
}

// A failure while closing frees the file first: the number can be opened
// again and close_all_files does not try the file again.
TEST_F(TextFilesScriptedIoTest, FailureWhileClosingFreesTheNumber) {
  // Pairs a failure with the way the file is opened, since that decides which calls the close
  // makes: a writing file still has its cut and its line to send, the others only have a handle to
  // close.
  struct Case {
    ScriptedIoCase io;
    Opening how;
  } cases[] = {
      {{"close: drive not ready", Call::kClose, 1, critical_error(0x02),
        kDos5, 71},
       Opening::kReading},
      {{"close: write-protected", Call::kClose, 1, critical_error(0x00), kDos5,
        70},
       Opening::kReadWrite},
      {{"close: refused for sharing", Call::kClose, 1, dos_error(5, 0x20),
        kDos5, 70},
       Opening::kReading},
      {{"close: refused", Call::kClose, 1, dos_error(5), kDos5, 75},
       Opening::kWriting},
      {{"last write-out: write-protected", Call::kWrite, 2,
        critical_error(0x00), kDos5, 70},
       Opening::kWriting},
      {{"cut at close: drive not ready", Call::kWrite, 1, critical_error(0x02),
        kDos5, 71},
       Opening::kWriting},
      {{"last write-out refused", Call::kWrite, 2, dos_error(5), kDos5, 75},
       Opening::kWriting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.io.what);
    start(c.io);
    write_file(folder / "f.txt", "f" + CRLF);
    switch (c.how) {
      case Opening::kReading:
        files->open_for_reading("f.txt", 9);
        break;
      case Opening::kWriting:
        files->open_for_writing("f.txt", 9);
        // This line waits in the buffer, so at the close write 1 is the cut and write 2 the line.
        files->write_line(9, "line");
        break;
      case Opening::kReadWrite:
        files->open_read_write("f.txt", 9);
        break;
    }
    int closes_before = test_dos->dos.closes;
    EXPECT_EQ(error_of([&] { files->close_file(9); }), c.io.error);
    // The handle has to be closed even when the write before it failed, or it would stay open with
    // no number left to reach it by.
    EXPECT_EQ(test_dos->dos.closes - closes_before, 1) << "the handle was closed";
    files->close_all_files();
    EXPECT_EQ(test_dos->dos.closes - closes_before, 1) << "and not tried again";
    EXPECT_EQ(error_of([&] { files->open_for_reading("f.txt", 9); }), 0);
    files->close_file(9);
  }
}

TEST_F(TextFilesScriptedIoTest, CloseAllFilesGoesOnAfterAFailure) {
  // The failure is put at close 1,000, which the test does not reach, so this only builds the
  // stack. The real failure is set below, once the files are open.
  start({"nothing fails yet", Call::kClose, 1000, {}, kDos5, 0});
  files->open_for_writing("a.txt", 1);
  files->open_for_writing("b.txt", 2);
  files->write_line(1, "a");
  files->write_line(2, "b");
  // The creates' closes came first.
  test_dos->faults.fail(Call::kClose, 3, critical_error(0x02));
  // The third close is the first one of an open file, so the error is reported while another file
  // still had its line waiting. After the second call both lines are on disk and both numbers are
  // free.
  EXPECT_EQ(error_of([&] { files->close_all_files(); }), 71);
  EXPECT_EQ(read_file(folder / "a.txt"), "a" + CRLF)
      << "the bytes written before stay";
  EXPECT_EQ(error_of([&] { files->close_all_files(); }), 0);
  EXPECT_EQ(read_file(folder / "b.txt"), "b" + CRLF);
  EXPECT_EQ(error_of([&] { files->file_length(1); }), 52);
  EXPECT_EQ(error_of([&] { files->file_length(2); }), 52);
}

// The open stands outside error_of and has to succeed; the error must come from file_length alone.
TEST_F(TextFilesScriptedIoTest, RefusedSeekInFileLengthIsError75) {
  start({"seek refused", Call::kSeek, 2, dos_error(5), kDos5, 75});
  files->open_read_write("f.txt", 1);
  EXPECT_EQ(error_of([&] { files->file_length(1); }), 75);
}

// --- UTF-16 ------------------------------------------------------------------

// The end of a UTF-16 file in the middle of a unit.
TEST_F(TextFilesTest, AnOddByteAtTheEndIsKnownOnceTheEndIsFound) {
  const struct {
    const char* what;
    std::string bytes;
    bool odd;
  } cases[] = {
      {"whole units", utf16(u"A\r\n"), false},
      {"an odd byte", utf16(u"A\r\n") + "x", true},
      {"the mark and an odd byte", "\xFF\xFE" "x", true},
      {"an odd byte after a 001Ah unit", utf16(u"A\x1A") + "x", true},
      {"an odd byte after two blocks", utf16(std::u16string(600, u'a')) + "x",
       true},
      {"high byte first", utf16(u"A", kHighFirst) + "x", true},
      {"8-bit text of an odd length", "ABC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "t.txt", c.bytes);
    files.open_for_reading("t.txt", 1);
    EXPECT_FALSE(files.odd_byte_at_end(1)) << "not known before the end";
    lines_of(1);
    EXPECT_EQ(files.odd_byte_at_end(1), c.odd);
    files.close_file(1);
  }
  files.open_for_writing("w.txt", 2);
  EXPECT_EQ(error_of([&] { files.odd_byte_at_end(2); }), 54);
  EXPECT_EQ(error_of([&] { files.odd_byte_at_end(3); }), 52);
}

// A reading backend whose reads give fewer bytes than asked, as the
// scripted counts say in turn; 512-byte reads of a file never do that, so
// that no unit, and no mark, is ever split but by such a double.
class ShortReads : public testing_support::DosWrapper {
 public:
  // The list must not be empty, since read_handle divides by its size, and its counts must not be
  // zero, as a read of no bytes looks like the end of the file.
  ShortReads(platform::Dos& target, std::vector<std::size_t> counts)
      : DosWrapper(target), counts_(std::move(counts)) {}
  DosReply read_handle(int handle, char* buffer, std::size_t count) override {
    // Takes the counts in turn and starts over after the last. With 2, 511 and 1 the reads give
    // the mark, then 255 units and a half, then the other half.
    std::size_t most = counts_[next_++ % counts_.size()];
    return DosWrapper::read_handle(handle, buffer, std::min(count, most));
  }

 private:
  std::vector<std::size_t> counts_;
  // Runs on from one file to the next within a script, so the same counts meet different files at
  // different points of the cycle.
  std::size_t next_ = 0;
};

TEST_F(TextFilesTest, UnitsSplitAcrossShortReadsReadAsWhole) {
  const std::vector<std::vector<std::size_t>> scripts = {
      {1}, {3}, {511}, {1, 512}, {2, 511, 1}, {5, 7, 3}};
  for (const std::vector<std::size_t>& script : scripts) {
    SCOPED_TRACE("reads of " + testing::PrintToString(script) + " bytes");
    // Stands in front of the recording backend; only the TextFiles made here reads through it,
    // while the fixture's own files are not used.
    ShortReads short_reads(dos, script);
    TextFiles reading(short_reads, strings);
    for (const ReadCase& c : utf16_read_cases()) {
      // Larger files are passed over, as the script of single bytes would need a read for each of
      // their bytes. The rows about the 512-byte block are short enough to stay.
      if (c.bytes.size() > 2000) continue;
      SCOPED_TRACE(c.what);
      write_file(folder / "t.txt", c.bytes);
      reading.open_for_reading("t.txt", 1);
      Lines lines;
      while (!reading.at_end(1))
        lines.emplace_back(reading.read_line(1).bytes());
      EXPECT_EQ(lines, c.lines);
      reading.close_file(1);
    }
  }
}

// 10,922 characters of three bytes each make the longest line.
const std::u16string kLongestUnits(10922, u'\u0800');
const std::string kLongestWtf8 = [] {
  std::string bytes;
  for (int i = 0; i < 10922; ++i) bytes += "\xE0\xA0\x80";
  return bytes;
}();

// 10,922 units of three bytes each and 32,766 units of one byte reach the same limit, so it is the
// length in WTF-8 that counts and not the number of units.
TEST_F(TextFilesTest, Utf16LineOf32766BytesOfWtf8IsReturnedWhole) {
  EXPECT_EQ(read_back(utf16(kLongestUnits + u"\r\nnext")),
            (Lines{kLongestWtf8, "next"}));
  EXPECT_EQ(read_back(utf16(std::u16string(32766, u'a'))),
            (Lines{std::string(32766, 'a')}));
}

// Each of the four lines comes to 32,767 bytes. In the last one 10,921 characters make 32,763 and
// the surrogate pair adds 4, as one character and not as two of three bytes.
TEST_F(TextFilesTest, Utf16LineOf32767BytesOfWtf8IsError5) {
  for (const std::string& bytes :
       {utf16(kLongestUnits + u"a\r\n"), utf16(u"a" + kLongestUnits),
        utf16(std::u16string(32767, u'a')),
        utf16(kLongestUnits.substr(1) + u"\xD83D\xDE00")}) {
    write_file(folder / "t.txt", bytes);
    files.open_for_reading("t.txt", 1);
    EXPECT_EQ(error_of([&] { files.read_line(1); }), 5);
    files.close_file(1);
  }
}

TEST_F(CopyAtOnceTest, MostPlainUtf16LinesAreTakenAtOnce) {
  for (const std::u16string& end : {u"\r\n"s, u"\n"s}) {
    for (ByteOrder order : {ByteOrder::kLowFirst, ByteOrder::kHighFirst}) {
      SCOPED_TRACE(end == u"\n" ? "LF" : "CR LF");
      std::u16string text, copy;
      // Counted in units: 32 times 512 units are 32,768 bytes, the 64 blocks that the bound below
      // is based on. The characters beyond ASCII in each line show that such lines count as plain
      // too.
      for (int i = 0; text.size() < 32 * 512; ++i) {
        std::u16string line = ascii_units("Key" + std::to_string(100000 + i)) +
                              u"=v\u00E9\u2605vvvvvvvvv";
        text += line + end;
        copy += line + u"\r\n";
      }
      write_file(folder / "t.txt", utf16(text, order));
      CopyRecord record = copy_lines(strings, "[Engine.GameEngine]", true);
      EXPECT_EQ(record.written, utf16(copy, order));
      EXPECT_LE(record.lines_read, 2 * 64 + 2);
    }
  }
}

// Between files of two encodings nothing is copied at once: a UTF-16
// file's lines go to an 8-bit file through read_line and write_line.
TEST_F(CopyAtOnceTest, NothingIsCopiedAtOnceBetweenEncodings) {
  write_file(folder / "t.txt", utf16(u"A\r\nB\r\n"));
  write_file(folder / "e.txt", "A" + CRLF + "B" + CRLF);
  files.open_for_reading("t.txt", 1);
  files.open_for_writing("w.txt", 2);
  files.open_for_reading("e.txt", 3);
  files.open_for_writing("x.txt", 4);
  files.encode_like(4, 1);
  files.copy_plain_lines(1, 2, "");
  files.copy_plain_lines(3, 4, "");
  files.close_file(2);
  files.close_file(4);
  EXPECT_EQ(read_file(folder / "w.txt"), "");
  EXPECT_EQ(read_file(folder / "x.txt"), "\xFF\xFE");
  EXPECT_EQ(lines_of(1), (Lines{"A", "B"}));
  EXPECT_EQ(lines_of(3), (Lines{"A", "B"}));
}

TEST_F(TextFilesTest, EncodeLikeTakesTheReadingFilesEncoding) {
  const struct {
    const char* what;
    std::string bytes;
    std::string written;  // "A" and then "\u00E9" written
    // The file with one byte FFh needs a second read, because that byte could be the start of a
    // mark; only the end of the file settles that it is 8-bit text.
    int reads = 1;  // the first block, as at_end reads it
  } cases[] = {
      {"8-bit text", "x" + CRLF, "A" + CRLF + "\xC3\xA9" + CRLF},
      {"an empty file", "", "A" + CRLF + "\xC3\xA9" + CRLF},
      {"one byte: the next read finds the end", "\xFF",
       "A" + CRLF + "\xC3\xA9" + CRLF, 2},
      {"low byte first", utf16(u"x"), utf16(u"A\r\n\u00E9\r\n")},
      {"high byte first", utf16(u"x", kHighFirst),
       utf16(u"A\r\n\u00E9\r\n", kHighFirst)},
  };
  for (bool as_string : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(as_string ? "as a string" : "as a text");
      SCOPED_TRACE(c.what);
      write_file(folder / "t.txt", c.bytes);
      files.open_for_reading("t.txt", 1);
      files.open_for_writing("w.txt", 2);
      dos.reads = 0;
      dos.writes.clear();
      files.encode_like(2, 1);
      EXPECT_EQ(dos.reads, c.reads);
      // A write here would also have cut the target, which has to wait until the first block goes
      // out.
      EXPECT_TRUE(dos.writes.empty()) << "the mark waits in the buffer";
      write_text(as_string, 2, "A");
      // Two bytes that make one character. An 8-bit file gets them unchanged, a UTF-16 file gets
      // the single unit 00E9h.
      write_text(as_string, 2, "\xC3\xA9");
      files.close_file(2);
      EXPECT_EQ(read_file(folder / "w.txt"), c.written);
      EXPECT_EQ(dos.reads, c.reads) << "nothing more was read";
      files.close_file(1);
    }
  }
  files.open_for_reading("t.txt", 1);
  files.open_for_writing("w.txt", 2);
  // The first number is the file that takes the encoding and must be a writing one; the second is
  // the reading file that gives it. Either in the wrong mode gives 54, and a number that is not
  // open gives 52.
  EXPECT_EQ(error_of([&] { files.encode_like(1, 1); }), 54);
  EXPECT_EQ(error_of([&] { files.encode_like(2, 2); }), 54);
  EXPECT_EQ(error_of([&] { files.encode_like(2, 3); }), 52);
}

// write_line into a UTF-16 file: the text read as WTF-8, in units.
TEST_F(TextFilesTest, Utf16WriteLineWritesTheUnitsOfTheText) {
  const struct {
    const char* what;
    std::string text;
    std::u16string units;
  } cases[] = {
      {"empty text", "", u""},
      {"plain text", "ServerPackages=StoneSpiralEditions",
       u"ServerPackages=StoneSpiralEditions"},
      {"characters of two, three and four bytes",
       "\xC3\xA9\xE2\x98\x85\xF0\x9F\x98\x80", u"\u00E9\u2605\xD83D\xDE00"},
      {"unpaired surrogates", "\xED\xA0\x80" "a\xED\xB0\x80",
       u"\xD800" u"a\xDC00"},
      {"CR, LF, NUL and 1Ah", "a\rb\nc"s + '\0' + "d\x1A",
       u"a\rb\nc\0d\x1A"s},
      {"bytes that start no WTF-8 sequence, as Latin-1",
       "\x80\xC3\xE2\x98\xFF\xC0\x80\xF8",
       u"\u0080\u00C3\u00E2\u0098\u00FF\u00C0\u0080\u00F8"},
      {"300 units, never broken", std::string(300, 'w'),
       std::u16string(300, u'w')},
      {"5,000 units beyond ASCII", [] {
         std::string text;
         for (int i = 0; i < 5000; ++i) text += "\xE2\x98\x85";
         return text;
       }(),
       std::u16string(5000, u'\u2605')},
      {"ASCII, then a character beyond, then ASCII",
       "abcdefghij\xC3\xA9klmnopqrstuvwxyz",
       u"abcdefghij\u00E9klmnopqrstuvwxyz"},
  };
  for (ByteOrder order : {ByteOrder::kLowFirst, ByteOrder::kHighFirst}) {
    for (bool as_string : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(as_string ? "as a string" : "as a text");
        SCOPED_TRACE(c.what);
        // A file of just the mark serves to hand its byte order to the output; it has no lines
        // that could get mixed in.
        write_file(folder / "t.txt", utf16(u"", order));
        files.open_for_reading("t.txt", 1);
        files.open_for_writing("w.txt", 2);
        files.encode_like(2, 1);
        write_text(as_string, 2, c.text);
        files.close_file(2);
        files.close_file(1);
        EXPECT_EQ(read_file(folder / "w.txt"), utf16(c.units + u"\r\n", order));
      }
    }
  }
}

TEST_F(TextFilesTest, Utf16WritingTakesOneWritePer512AndOneCut) {
  for (bool as_string : {false, true}) {
    for (std::size_t units : {0, 1, 2, 255, 256, 257, 511, 512, 2500}) {
      SCOPED_TRACE(as_string ? "as a string" : "as a text");
      SCOPED_TRACE(std::to_string(units) + " units after the mark");
      write_file(folder / "t.txt", utf16(u""));
      files.open_for_reading("t.txt", 1);
      files.open_for_writing("w.txt", 2);
      files.encode_like(2, 1);
      // The mark still waits in the buffer and the cut has not been made, so after this the list
      // has the cut, then the data.
      dos.writes.clear();
      std::u16string written;
      // Lines of 20 units with their line ends, some of them a pair, the
      // last one shorter.
      while (written.size() + 2 <= units) {
        std::size_t length =
            std::min<std::size_t>(18, units - written.size() - 2);
        std::u16string line(length, u'a');
        std::string text(length, 'a');
        // Swaps two letters for a surrogate pair: still two units in the file, but four bytes
        // instead of two in the text. The size of the output must follow the units. It happens
        // when the units so far divide by 3, as after 0, 60 and 120.
        if (length >= 2 && written.size() % 3 == 0) {
          line.replace(0, 2, u"\xD83D\xDE00");
          text.replace(0, 2, "\xF0\x9F\x98\x80");
        }
        write_text(as_string, 2, text);
        written += line + u"\r\n";
      }
      files.close_file(2);
      files.close_file(1);
      std::string expected = utf16(written);
      EXPECT_EQ(read_file(folder / "w.txt"), expected);
      EXPECT_EQ(dos.cuts(), 1u);
      // The mark counts as data: 255 units make 512 bytes and one write, 256 make 514 and two, and
      // with no units the mark alone still takes one.
      EXPECT_EQ(dos.data_writes(), (expected.size() + 511) / 512);
      for (std::size_t i = 1; i + 1 < dos.writes.size(); ++i)
        EXPECT_EQ(dos.writes[i], 512u) << "write " << i;
    }
  }
}

// The counterpart of RunEndCase with places counted in units; the check doubles them, as the scan
// itself works in bytes.
struct UnitRunEndCase {
  std::string what;
  std::u16string units;
  std::size_t from;     // in units
  std::size_t run_end;  // in units
};

// Every unit that ends a run at every place of the first 40 units from
// where the scan starts, after ordinary units of every kind (units below
// 0020h, units whose one byte is a control byte, ASCII and beyond).
std::vector<UnitRunEndCase> unit_run_end_cases() {
  // 15 units, among them 0D00h, 0A0Dh and 1A00h, whose bytes look like enders although the units
  // are not. Since 15 is not a multiple of 8, repeating them moves each one to another place
  // within a group of eight.
  std::u16string ordinary;
  for (char16_t unit : {u'\x01', u'\x09', u'\x1B', u'\x1F', u' ', u'a',
                        u'\u010D', u'\u0D00', u'\u0A0D', u'\u1A00', u'\u0100',
                        u'\u00FF', u'\xD800', u'\xDFFF', u'\xFFFF'})
    ordinary += unit;
  std::vector<UnitRunEndCase> cases = {
      {"nothing to scan", u"", 0, 0},
      {"ordinary units only", ordinary + ordinary, 0, 2 * ordinary.size()},
      {"a CR before the start", u"\r" + std::u16string(40, u'x'), 1, 41},
  };
  // Grows to 90 units, enough for the longest row of 31 + 40 = 71.
  std::u16string filler;
  while (filler.size() < 80) filler += ordinary;
  for (char16_t ender : {u'\r', u'\n', u'\0', u'\x1A'})
    for (std::size_t from : {0, 15, 31})
      for (std::size_t size = 1; size <= 40; ++size)
        for (std::size_t at = from; at < from + size; ++at) {
          // Units 15 and 31 as starts are bytes 30 and 62, so the scan begins in the middle of the
          // first 64 bytes and at their last unit. Each row has one ender, put over an ordinary
          // unit.
          std::u16string units = filler.substr(0, from + size);
          units[at] = ender;
          cases.push_back({"unit " + std::to_string(int{ender}) + " at " +
                               std::to_string(at) + " of " +
                               std::to_string(from) + " to " +
                               std::to_string(from + size),
                           units, from, at});
        }
  return cases;
}

template <ByteOrder order>
void check_unit_scans() {
  const struct {
    const char* name;
    std::uint64_t (*marks_of)(const char*);
  } scans[] = {{"one unit at a time", host::unit_marks_by_2<order>},
               {"eight units at a time", host::unit_marks_by_16<order>}};
  for (const auto& scan : scans) {
    SCOPED_TRACE(scan.name);
    for (const UnitRunEndCase& c : unit_run_end_cases()) {
      SCOPED_TRACE(c.what);
      std::string block = units_in(order, c.units);
      // Taken before the padding, as the scan may look only at the bytes of the case.
      std::size_t fill = block.size();
      // Fills up to whole groups with 0Dh bytes. In pairs they make the unit 0D0Dh, which is no CR
      // in either byte order, so a scan that judges single bytes would go wrong here.
      block.resize((block.size() + host::kBytesPerMarks - 1) /
                       host::kBytesPerMarks * host::kBytesPerMarks,
                   '\r');
      std::vector<std::uint64_t> marks;
      for (std::size_t at = 0; at < block.size(); at += host::kBytesPerMarks)
        marks.push_back(scan.marks_of(block.data() + at));
      // Start and answer are byte offsets, twice the unit counts: a start at unit 15 is byte 30.
      EXPECT_EQ(host::unit_run_end<order>(block.data(), marks.data(),
                                          2 * c.from, fill),
                2 * c.run_end);
    }
  }
}

// The byte order is a template argument of the scans, so each order is separate code and gets the
// full table.
TEST(RunScan, UnitMarksFindTheFirstUnitThatEndsARun) {
  {
    SCOPED_TRACE("low byte first");
    check_unit_scans<ByteOrder::kLowFirst>();
  }
  {
    SCOPED_TRACE("high byte first");
    check_unit_scans<ByteOrder::kHighFirst>();
  }
}

}  // namespace
