/*
 * Checks how host::Console prints lines, both on a display it draws on itself and through standard
 * output, one byte at a time. ConsoleDos stands in for DOS and hands the console a
 * RecordingDisplay, which turns each drawing request into a string; a test then compares that
 * list, order included, with the one it expects. Mode, cursor and device information have to be
 * set before open_console, since that call chooses between display and standard output and takes
 * the start position. The redirected tests expect an empty list and look at the collected bytes
 * and the number of write requests instead.
 */
#include "host/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/double_stack.h"
#include "tests/support/scripted_console.h"

namespace {

using platform::CellPosition;
using platform::CursorShape;
using platform::TextMode;
using Calls = std::vector<std::string>;

// The mask keeps the value within 16 bits, so four digits and the terminator fit in the buffer.
// For an attribute the callers drop the first two digits: 0x07 becomes "0007" and then "07".
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// Row comes first, as in CellPosition's braces, so {24, 1} reads "24,1".
std::string at(CellPosition position) {
  return std::to_string(position.row) + "," + std::to_string(position.column);
}

// Records every action on the display as one line of text.
class RecordingDisplay : public platform::Display {
 public:
  // False plays a console device without a usable display; the console must then fall back to
  // standard output.
  bool answers = true;
  TextMode text_mode;
  // Rows and columns count from 1. The value changes only when a test assigns it, so it also
  // serves to play a cursor that was moved while the console was released.
  CellPosition position{3, 1};
  // The shape the console finds at the start; close_console is expected to put this same value
  // back.
  CursorShape shape = 0x0607;
  // Counted apart from calls, so that asking for the display adds no line to the lists the tests
  // compare.
  int attach_requests = 0;
  // Holds the drawing requests in order of arrival. Questions such as mode() and cursor() leave no
  // line here.
  Calls calls;

  bool attach() override {
    ++attach_requests;
    return answers;
  }
  TextMode mode() override { return text_mode; }
  // Changes neither text_mode nor position, so when a case expects output at 1,1 after a mode
  // change, that position cannot have come from cursor().
  void set_text_mode(int columns) override {
    calls.push_back("text_mode " + std::to_string(columns));
  }
  CellPosition cursor() override { return position; }
  CursorShape cursor_shape() override { return shape; }
  // Leaves position and shape as they are: the console has to keep track of where its own output
  // stopped, because a later cursor() would not tell it.
  void place_cursor(CellPosition where, CursorShape new_shape) override {
    calls.push_back("cursor " + at(where) + " " + hex4(new_shape));
  }
  // The text is copied into the line, since the view need not stay valid after the call.
  void write_cells(CellPosition where, std::string_view text,
                   std::uint8_t attribute) override {
    calls.push_back("write " + at(where) + " \"" + std::string(text) + "\" " +
                    hex4(attribute).substr(2));
  }
  void scroll_up(int top, int bottom, std::uint8_t attribute) override {
    calls.push_back("scroll " + std::to_string(top) + "-" +
                    std::to_string(bottom) + " " + hex4(attribute).substr(2));
  }
};

// The real platform, playing a console whose standard output is the
// console device and whose display records every action.
class ConsoleDos : public testing_support::ScriptedConsole {
 public:
  // Every test begins with a console device and a display that answers; the redirected tests
  // overwrite these settings before opening. The pointer in shown leads to a member of this same
  // object, so the recorder lives exactly as long as the DOS that hands it out.
  explicit ConsoleDos(platform::Dos& target) : ScriptedConsole(target) {
    standard_output_info = kConsoleDevice;
    shown = &recorder;
  }
  RecordingDisplay recorder;
};

// The third field is true for a mode the console can use as it is. Cases that need it false spell
// out the whole TextMode and expect a text_mode call before any output.
TextMode text_mode(int columns, int rows, bool monochrome = false) {
  return {columns, rows, true, monochrome};
}

// Attribute 07 is part of the expectation: the console writes its text with it in every mode
// tested here.
std::string write_call(CellPosition where, std::string_view text) {
  return "write " + at(where) + " \"" + std::string(text) + "\" 07";
}

// Shape 2707 is expected after each step of printing, while the console holds the screen;
// release_console switches to 0707 or 0C0C.
std::string hidden_cursor(CellPosition where) {
  return "cursor " + at(where) + " 2707";
}

// The text has 69 characters. On 80 columns it fits and leaves the cursor in column 70; on 40
// columns it is cut after 40, in the middle of a word, and the other 29 leave the cursor in column
// 30.
const std::string kLongMessage =
    "Make sure you are running this program from the Rune\\System directory";

// Each entry of texts goes through one print_line call. The expected list covers the whole run, so
// it includes what happens before the first text, such as a mode change or a scroll.
struct ScreenCase {
  const char* name;
  TextMode mode;
  CellPosition start;
  std::vector<std::string> texts;
  Calls expected;
};

class ConsoleScreenTest : public testing::TestWithParam<ScreenCase> {};

// A printed line ends with the cursor in column one of the next row. The window leaves out the
// display's last row: it is rows 1 to 24 of 25, or 1 to 42 of 43. On its bottom row a line end
// scrolls the window instead, and the cursor stays on that row.
TEST_P(ConsoleScreenTest, PrintsLinesAsTheDisplayCallsExpected) {
  const ScreenCase& c = GetParam();
  // The console is declared after the stack it works on, so it is destroyed first and its
  // reference to dos stays valid throughout.
  testing_support::DoubleStack<ConsoleDos> stack;
  ConsoleDos& dos = stack.dos;
  dos.recorder.text_mode = c.mode;
  dos.recorder.position = c.start;
  host::Console console(dos);
  console.open_console();
  // Stops here if the display was not taken, because the lines would then go to standard output
  // and the comparison of calls would say little.
  ASSERT_TRUE(console.on_screen());
  for (const std::string& text : c.texts) console.print_line(text);
  EXPECT_EQ(dos.recorder.calls, c.expected);
  // Text drawn on the display must not reach DOS a second time as written bytes.
  EXPECT_EQ(dos.write_requests, 0);
}

// These lengths sit on the borders of two rules: 40 fills a 40-column row exactly, and 255 and 256
// lie on either side of the longest text that may share a row with earlier output.
const std::string k40 = std::string(40, 'a');
const std::string k255 = std::string(255, 'b');
const std::string k256 = std::string(256, 'c');

// A text stays on the current row if column - 1 + length is at most the width: from column 75 of
// 80, six characters reach 80 and fit, seven would reach 81 and start a new row. With 256
// characters it starts a new row even where there is room. From column one, a longer text is cut
// at the width: 44 characters on 40 columns give rows of 40 and 4. After a full row the cursor is
// placed on the last column, not past it, and one line end follows, so no empty row appears.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleScreenTest,
    testing::Values(
        ScreenCase{"TextThatFits",
                   text_mode(80, 25),
                   {3, 1},
                   {"text"},
                   {write_call({3, 1}, "text"), hidden_cursor({3, 5}),
                    hidden_cursor({4, 1})}},
        ScreenCase{"ExactlyWidthFillsOneRowWithNoEmptyRow",
                   text_mode(40, 25),
                   {3, 1},
                   {k40, "x"},
                   {write_call({3, 1}, k40), hidden_cursor({3, 40}),
                    hidden_cursor({4, 1}), write_call({4, 1}, "x"),
                    hidden_cursor({4, 2}), hidden_cursor({5, 1})}},
        ScreenCase{"LongerThanWidthContinuesAtColumnOne",
                   text_mode(40, 25),
                   {3, 1},
                   {k40 + "tail"},
                   {write_call({3, 1}, k40), hidden_cursor({3, 40}),
                    hidden_cursor({4, 1}), write_call({4, 1}, "tail"),
                    hidden_cursor({4, 5}), hidden_cursor({5, 1})}},
        ScreenCase{"FitsIntoTheRestOfTheRow",
                   text_mode(80, 25),
                   {3, 75},
                   {"abcdef"},
                   {write_call({3, 75}, "abcdef"), hidden_cursor({3, 80}),
                    hidden_cursor({4, 1})}},
        ScreenCase{"TooLongForTheRestOfTheRowStartsANewRow",
                   text_mode(80, 25),
                   {3, 75},
                   {"abcdefg"},
                   {hidden_cursor({4, 1}), write_call({4, 1}, "abcdefg"),
                    hidden_cursor({4, 8}), hidden_cursor({5, 1})}},
        ScreenCase{"TextOf255FitsOnAWideRow",
                   text_mode(300, 25),
                   {3, 2},
                   {k255},
                   {write_call({3, 2}, k255), hidden_cursor({3, 257}),
                    hidden_cursor({4, 1})}},
        ScreenCase{"TextOf256NeverFits",
                   text_mode(300, 25),
                   {3, 2},
                   {k256},
                   {hidden_cursor({4, 1}), write_call({4, 1}, k256),
                    hidden_cursor({4, 257}), hidden_cursor({5, 1})}},
        ScreenCase{"EmptyTextGivesAnEmptyRow",
                   text_mode(80, 25),
                   {3, 1},
                   {"", ""},
                   {hidden_cursor({4, 1}), hidden_cursor({5, 1})}},
        ScreenCase{"EmptyTextFitsAfterTheLastColumn",
                   text_mode(80, 25),
                   {3, 80},
                   {""},
                   {hidden_cursor({4, 1})}},
        ScreenCase{"LineEndOnTheWindowsBottomRowScrollsTheWindow",
                   text_mode(80, 25),
                   {24, 1},
                   {"text"},
                   {write_call({24, 1}, "text"), hidden_cursor({24, 5}),
                    "scroll 1-24 07", hidden_cursor({24, 1})}},
        ScreenCase{"WindowOfA43RowDisplay",
                   text_mode(80, 43),
                   {42, 1},
                   {"text"},
                   {write_call({42, 1}, "text"), hidden_cursor({42, 5}),
                    "scroll 1-42 07", hidden_cursor({42, 1})}},
        ScreenCase{
            "CursorOnTheLastRowScrollsOnceBeforeTheOutput",
            text_mode(80, 25),
            {25, 1},
            {"one", "two"},
            {"scroll 1-24 07", write_call({24, 1}, "one"),
             hidden_cursor({24, 4}), "scroll 1-24 07", hidden_cursor({24, 1}),
             write_call({24, 1}, "two"), hidden_cursor({24, 4}),
             "scroll 1-24 07", hidden_cursor({24, 1})}},
        ScreenCase{"CursorOnTheLastRowKeepsItsColumn",
                   text_mode(80, 25),
                   {25, 10},
                   {"x"},
                   {"scroll 1-24 07", write_call({24, 10}, "x"),
                    hidden_cursor({24, 11}), "scroll 1-24 07",
                    hidden_cursor({24, 1})}},
        ScreenCase{"LongMessageFitsOn80Columns",
                   text_mode(80, 25),
                   {1, 1},
                   {kLongMessage},
                   {write_call({1, 1}, kLongMessage), hidden_cursor({1, 70}),
                    hidden_cursor({2, 1})}},
        ScreenCase{"LongMessageContinuesOnTheNextRowOf40Columns",
                   text_mode(40, 25),
                   {1, 1},
                   {kLongMessage},
                   {write_call({1, 1}, kLongMessage.substr(0, 40)),
                    hidden_cursor({1, 40}), hidden_cursor({2, 1}),
                    write_call({2, 1}, kLongMessage.substr(40)),
                    hidden_cursor({2, 30}), hidden_cursor({3, 1})}},
        ScreenCase{"UnusableModeBecomesTheStandardTextMode",
                   {320, 25, false, false},
                   {17, 9},
                   {"text"},
                   {"text_mode 80", write_call({1, 1}, "text"),
                    hidden_cursor({1, 5}), hidden_cursor({2, 1})}},
        ScreenCase{
            "UnusableModeOf40ColumnsKeeps40Columns",
            {40, 30, false, false},
            {30, 9},
            {k40 + "z"},
            {"text_mode 40", write_call({1, 1}, k40), hidden_cursor({1, 40}),
             hidden_cursor({2, 1}), write_call({2, 1}, "z"),
             hidden_cursor({2, 2}), hidden_cursor({3, 1})}}),
    [](const testing::TestParamInfo<ScreenCase>& info) {
      // GoogleTest builds the test's name from this string, so case names must be unique and made
      // of letters and digits.
      return std::string(info.param.name);
    });

class ConsoleOnScreen : public testing::Test {
 protected:
  // Mode and position must be in the recorder before open_console reads them. A helper that uses
  // ASSERT_TRUE has to return void.
  void open(TextMode mode, CellPosition start) {
    dos_.recorder.text_mode = mode;
    dos_.recorder.position = start;
    console_.open_console();
    ASSERT_TRUE(console_.on_screen());
  }
  // Drops as many entries as the earlier copy held: with three calls noted before, the result
  // starts at index 3. This works because the recorder only appends.
  Calls calls_after(const Calls& earlier) const {
    return Calls(
        dos_.recorder.calls.begin() + static_cast<std::ptrdiff_t>(earlier.size()),
        dos_.recorder.calls.end());
  }

  // The order of these three members matters: console_ is built on dos_, which refers into stack_,
  // and destruction runs the other way round.
  testing_support::DoubleStack<ConsoleDos> stack_;
  ConsoleDos& dos_ = stack_.dos;
  host::Console console_{dos_};
};

TEST_F(ConsoleOnScreen, ReleaseShowsTheNormalCursorWhereTheOutputStopped) {
  open(text_mode(80, 25), {3, 1});
  console_.print_line("text");
  // This has to be a copy. A reference would grow along with the recorder, and calls_after would
  // return nothing.
  const Calls before = dos_.recorder.calls;
  console_.release_console();
  EXPECT_EQ(calls_after(before), Calls{"cursor 4,1 0707"});
}

// Shape 0C0C takes both a monochrome mode and 25 rows. With the same flag and 43 rows, or with 25
// rows and no flag, the tests expect 0707.
TEST_F(ConsoleOnScreen, ReleaseOnA25RowMonochromeDisplayShowsItsCursor) {
  open(text_mode(80, 25, true), {3, 1});
  console_.release_console();
  EXPECT_EQ(dos_.recorder.calls, Calls{"cursor 3,1 0C0C"});
}

TEST_F(ConsoleOnScreen, ReleaseOnA43RowDisplayShowsTheNormalCursor) {
  open(text_mode(80, 43, true), {3, 1});
  console_.release_console();
  EXPECT_EQ(dos_.recorder.calls, Calls{"cursor 3,1 0707"});
}

// Row 25 lies below the window. Opening there draws nothing; the scroll that brings the output to
// row 24 waits for the first action, whichever that is.
TEST_F(ConsoleOnScreen, ReleaseAsFirstActionScrollsThePendingRowFirst) {
  open(text_mode(80, 25), {25, 1});
  console_.release_console();
  EXPECT_EQ(dos_.recorder.calls, (Calls{"scroll 1-24 07", "cursor 24,1 0707"}));
}

TEST_F(ConsoleOnScreen, ReclaimTakesTheCursorFromTheDisplayAndHidesIt) {
  open(text_mode(80, 25), {3, 1});
  console_.release_console();
  // Plays a cursor that moved while the console was released; the next text must start here and
  // not at 3,1.
  dos_.recorder.position = {10, 7};
  console_.reclaim_console();
  console_.print_line("text");
  EXPECT_EQ(dos_.recorder.calls,
            (Calls{"cursor 3,1 0707", hidden_cursor({10, 7}),
                   write_call({10, 7}, "text"), hidden_cursor({10, 11}),
                   hidden_cursor({11, 1})}));
}

TEST_F(ConsoleOnScreen, ReclaimAsTheFirstActionScrollsThePendingRowFirst) {
  open(text_mode(80, 25), {25, 1});
  // Row 25 was read at opening and leaves a scroll pending, while this new position is read by
  // reclaim_console. The expected calls therefore scroll first and then go to row 10.
  dos_.recorder.position = {10, 1};
  console_.reclaim_console();
  EXPECT_EQ(dos_.recorder.calls,
            (Calls{"scroll 1-24 07", hidden_cursor({10, 1})}));
}

// Finding the cursor on row 25 at a reclaim gives a scroll and a cursor call at 24,1 before the
// text. A start on row 25 gives the scroll alone, with no cursor call before the text.
TEST_F(ConsoleOnScreen, ReclaimOnTheLastRowOutputsALineEnd) {
  open(text_mode(80, 25), {3, 1});
  console_.release_console();
  dos_.recorder.position = {25, 1};
  console_.reclaim_console();
  console_.print_line("text");
  EXPECT_EQ(dos_.recorder.calls,
            (Calls{"cursor 3,1 0707", "scroll 1-24 07", hidden_cursor({24, 1}),
                   write_call({24, 1}, "text"), hidden_cursor({24, 5}),
                   "scroll 1-24 07", hidden_cursor({24, 1})}));
}

// Printing from row 3 leaves the cursor on row 4, and two noted line ends make it 6. The display
// sees none of this until the next text is written there.
TEST_F(ConsoleOnScreen, NoteLineEndMovesTheCursorWithoutTouchingTheDisplay) {
  open(text_mode(80, 25), {3, 1});
  console_.print_line("text");
  const Calls before = dos_.recorder.calls;
  console_.note_line_end();
  console_.note_line_end();
  EXPECT_EQ(calls_after(before), Calls{});
  console_.print_line("x");
  EXPECT_EQ(calls_after(before),
            (Calls{write_call({6, 1}, "x"), hidden_cursor({6, 2}),
                   hidden_cursor({7, 1})}));
}

// From row 23 the first note reaches row 24 and the next two stay there without a scroll. The one
// scroll in the list comes from the line end of the printed "x".
TEST_F(ConsoleOnScreen, NoteLineEndStaysOnTheWindowsBottomRow) {
  open(text_mode(80, 25), {23, 1});
  console_.note_line_end();
  console_.note_line_end();
  console_.note_line_end();
  console_.print_line("x");
  EXPECT_EQ(dos_.recorder.calls,
            (Calls{write_call({24, 1}, "x"), hidden_cursor({24, 2}),
                   "scroll 1-24 07", hidden_cursor({24, 1})}));
}

// The row is the console's own count: 3, then 4 after the print, then 5 after the noted line end.
TEST_F(ConsoleOnScreen, CloseGivesTheCursorBackInItsStartShape) {
  open(text_mode(80, 25), {3, 1});
  console_.print_line("text");
  console_.note_line_end();
  const Calls before = dos_.recorder.calls;
  console_.close_console();
  EXPECT_EQ(calls_after(before), Calls{"cursor 5,1 0607"});
}

// Noting a line end does not count as using the screen. Closing then drops the scroll still
// pending from row 25 and leaves the cursor alone.
TEST_F(ConsoleOnScreen, CloseDoesNothingWhenTheScreenWasNotUsed) {
  open(text_mode(80, 25), {25, 1});
  console_.note_line_end();
  console_.close_console();
  EXPECT_EQ(dos_.recorder.calls, Calls{});
}

// The last field defaults to false, so only the case about a failing query has to name it.
struct RedirectedCase {
  const char* name;
  std::uint16_t device_info;
  bool display_answers;
  bool device_info_fails = false;
};

class ConsoleRedirectedTest : public testing::TestWithParam<RedirectedCase> {};

// Each byte is a request of its own: four letters, a carriage return and a line feed make six.
TEST_P(ConsoleRedirectedTest, WritesEachByteToStandardOutput) {
  testing_support::DoubleStack<ConsoleDos> stack;
  ConsoleDos& dos = stack.dos;
  dos.standard_output_info = GetParam().device_info;
  dos.recorder.answers = GetParam().display_answers;
  dos.device_info_fails = GetParam().device_info_fails;
  host::Console console(dos);
  console.open_console();
  EXPECT_FALSE(console.on_screen());
  console.print_line("text");
  EXPECT_EQ(dos.standard_output, "text\r\n");
  EXPECT_EQ(dos.write_requests, 6);
  EXPECT_EQ(dos.recorder.calls, Calls{});
}

// In DOS device information bit 7 tells a device from a file, and a file keeps its drive number in
// the low bits. So 0x0001 and 0x0002 are files, although the same bits mark the console on a
// device. The last two cases report a console and still end at standard output, one because the
// display does not answer, the other because the query fails.
INSTANTIATE_TEST_SUITE_P(
    Destinations, ConsoleRedirectedTest,
    testing::Values(RedirectedCase{"File", 0x0002, true},
                    RedirectedCase{"NulDevice", 0x0084, true},
                    RedirectedCase{"FileOnDriveBWithBitZeroSet", 0x0001, true},
                    RedirectedCase{"ConsoleWhoseDisplayDoesNotAnswer", 0x0083,
                                   false},
                    RedirectedCase{"DeviceInfoThatFails", 0x0083, true, true}),
    [](const testing::TestParamInfo<RedirectedCase>& info) {
      return std::string(info.param.name);
    });

class ConsoleRedirected : public testing::Test {
 protected:
  // Runs after console_ is constructed but before it is opened, which is early enough, since
  // open_console makes the choice. The value replaces the console device set by ConsoleDos;
  // without bit 7 it means a file.
  void SetUp() override {
    dos_.standard_output_info = 0x0000;
    console_.open_console();
  }

  testing_support::DoubleStack<ConsoleDos> stack_;
  ConsoleDos& dos_ = stack_.dos;
  host::Console console_{dos_};
};

// The device information alone settles this case, so attach() must not be called at all.
TEST_F(ConsoleRedirected, TheDisplayIsNotAskedForAFile) {
  EXPECT_EQ(dos_.recorder.attach_requests, 0);
}

// The empty text costs two requests and "ab" costs four, which makes the six.
TEST_F(ConsoleRedirected, EmptyTextIsALineEndAlone) {
  console_.print_line("");
  console_.print_line("ab");
  EXPECT_EQ(dos_.standard_output, "\r\nab\r\n");
  EXPECT_EQ(dos_.write_requests, 6);
}

TEST_F(ConsoleRedirected, TextsLongerThanTheWidthAreNotWrapped) {
  const std::string long_text(100, 'q');
  console_.print_line(long_text);
  console_.print_line(long_text);
  EXPECT_EQ(dos_.standard_output, long_text + "\r\n" + long_text + "\r\n");
}

// The double collects the bytes even when it reports failure, so the full text shows that the
// console goes on after a failed write, within a line and on the next one.
TEST_F(ConsoleRedirected, FailedWritesGoUnnoticed) {
  dos_.writes_fail = true;
  console_.print_line("abc");
  console_.print_line("d");
  EXPECT_EQ(dos_.standard_output, "abc\r\nd\r\n");
}

// When output is redirected, the four calls other than print_line must add no byte and no display
// action, however often they are repeated.
TEST_F(ConsoleRedirected, CommandsAndTheEndAddNoOutputOfTheirOwn) {
  for (int command = 0; command < 30; ++command) {
    console_.print_line("m");
    console_.note_line_end();
    console_.release_console();
    console_.reclaim_console();
  }
  console_.close_console();
  std::string expected;
  for (int command = 0; command < 30; ++command) expected += "m\r\n";
  EXPECT_EQ(dos_.standard_output, expected);
  EXPECT_EQ(dos_.recorder.calls, Calls{});
}

}  // namespace
