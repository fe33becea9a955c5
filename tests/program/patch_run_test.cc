// The patch run end to end: the real program with the real command
// interpreter, on configurations in a scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::string_literals;
using testing_support::file_exists;
using testing_support::kUpdated;
using testing_support::kAlreadyPresent;
using testing_support::kNotFound;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::utf16;
using testing_support::ScratchFolder;
using testing_support::write_file;

// One row of the table that drives the first test: the bytes written as rune.ini, the bytes that
// must stand there after a single run, and the text the run must print. A run that changes nothing
// is written with the same bytes in configuration and patched, so such a row also proves that line
// ends and stray bytes were left alone.
struct Case {
  const char* name;
  std::string configuration;
  std::string patched;  // rune.ini afterwards
  // Compared whole, not searched, so a row also fails when the run prints anything beyond its
  // outcome.
  std::string output;
};

// The rows fix how it is matched: letter case is ignored, but a blank before or after it, or a
// byte-order mark in front, gives kNotFound. Rows append a blank or a lone LF to it to build those
// variants.
const std::string kHeader = "[Engine.GameEngine]";
// The exact spelling that a patch adds. A line differing only in case counts as present; one with
// a trailing blank or with blanks around the sign does not, and the section then gets this line as
// well.
const std::string kRequired = "ServerPackages=StoneSpiralEditions";

// Ends each text with CR LF, the last one too, so lines({"A=1", ""}) is "A=1\r\n\r\n": a key and
// then an empty line. Rows that need a missing final line end, or LF or CR alone, join raw strings
// instead.
std::string lines(std::initializer_list<std::string> texts) {
  std::string bytes;
  // A text is copied as it stands, so an LF inside it stays a lone LF: "A=1\nB=2" comes out as
  // "A=1\nB=2\r\n".
  for (const std::string& text : texts) bytes += text + "\r\n";
  return bytes;
}

// Each kUpdated row gains one kRequired line at the end of the first matching section: before the
// empty line or the next header that closes it, or else at the end of the file. A patched file
// also comes out with CR LF throughout, so "\nA=1\n\n[X]\n" after the header becomes A=1, the new
// line, an empty line and [X], each ended by CR LF. The table must stay below kHeader, kRequired
// and lines, since objects in one file are initialized in the order they are defined.
const std::vector<Case> kCases = {
    {"section ended by an empty line",
     lines({"[URL]", "Protocol=rune", "", kHeader, "CacheSizeMegs=4", "",
            "[Core.System]"}),
     lines({"[URL]", "Protocol=rune", "", kHeader, "CacheSizeMegs=4", kRequired,
            "", "[Core.System]"}),
     kUpdated},
    {"header in capitals", lines({"[ENGINE.GAMEENGINE]", "A=1", ""}),
     lines({"[ENGINE.GAMEENGINE]", "A=1", kRequired, ""}), kUpdated},
    {"header in small letters", lines({"[engine.gameengine]", ""}),
     lines({"[engine.gameengine]", kRequired, ""}), kUpdated},
    {"header with a blank after it", lines({kHeader + " ", "A=1", ""}),
     lines({kHeader + " ", "A=1", ""}), kNotFound},
    {"header with a blank before it", lines({" " + kHeader, "A=1", ""}),
     lines({" " + kHeader, "A=1", ""}), kNotFound},
    {"required line in small letters",
     lines({kHeader, "serverpackages=stonespiraleditions", ""}),
     lines({kHeader, "serverpackages=stonespiraleditions", ""}),
     kAlreadyPresent},
    {"required line with a trailing blank",
     lines({kHeader, kRequired + " ", ""}),
     lines({kHeader, kRequired + " ", kRequired, ""}), kUpdated},
    {"required line with blanks around the sign",
     lines({kHeader, "ServerPackages = StoneSpiralEditions", ""}),
     lines({kHeader, "ServerPackages = StoneSpiralEditions", kRequired, ""}),
     kUpdated},
    {"header followed at once by an empty line", lines({kHeader, "", "[X]"}),
     lines({kHeader, kRequired, "", "[X]"}), kUpdated},
    {"last section, no final line end", kHeader + "\r\nA=1",
     lines({kHeader, "A=1", kRequired}), kUpdated},
    {"last section with a final line end", lines({kHeader, "A=1"}),
     lines({kHeader, "A=1", kRequired}), kUpdated},
    {"last section holding the required line", lines({kHeader, kRequired}),
     lines({kHeader, kRequired}), kAlreadyPresent},
    {"file ends with an empty line", lines({kHeader, "A=1", ""}),
     lines({kHeader, "A=1", kRequired, ""}), kUpdated},
    {"header is the last line", kHeader, lines({kHeader, kRequired}),
     kUpdated},
    {"a byte-order mark before the header",
     "\xEF\xBB\xBF" + lines({kHeader, "A=1", ""}),
     "\xEF\xBB\xBF" + lines({kHeader, "A=1", ""}), kNotFound},
    {"no header", lines({"[URL]", "A=1", ""}), lines({"[URL]", "A=1", ""}),
     kNotFound},
    {"empty configuration", "", "", kNotFound},
    {"header twice, neither with the line",
     lines({kHeader, "A=1", "", kHeader, "B=2", ""}),
     lines({kHeader, "A=1", kRequired, "", kHeader, "B=2", ""}), kUpdated},
    {"required line only in the second occurrence",
     lines({kHeader, "A=1", "", kHeader, kRequired, ""}),
     lines({kHeader, "A=1", kRequired, "", kHeader, kRequired, ""}),
     kUpdated},
    {"required line in the first occurrence",
     lines({kHeader, kRequired, "", kHeader, "B=2", ""}),
     lines({kHeader, kRequired, "", kHeader, "B=2", ""}), kAlreadyPresent},
    {"section runs straight into another section",
     lines({kHeader, "A=1", "[Core.System]", "B=2", ""}),
     lines({kHeader, "A=1", kRequired, "[Core.System]", "B=2", ""}), kUpdated},
    {"required line only in the section that follows without an empty line",
     lines({kHeader, "A=1", "[Other]", kRequired, ""}),
     lines({kHeader, "A=1", kRequired, "[Other]", kRequired, ""}), kUpdated},
    {"another section's header with blanks around it",
     lines({kHeader, "ServerPackages=A", "[Other] ", "K=1", ""}),
     lines({kHeader, "ServerPackages=A", kRequired, "[Other] ", "K=1", ""}),
     kUpdated},
    {"another section's header after a tab",
     lines({kHeader, "A=1", "\t[Other]", ""}),
     lines({kHeader, "A=1", kRequired, "\t[Other]", ""}), kUpdated},
    {"another section's header after a lone LF",
     lines({kHeader, "ServerPackages=A\n[Other]", "K=1", ""}),
     lines({kHeader, "ServerPackages=A", kRequired, "[Other]", "K=1", ""}),
     kUpdated},
    {"another section's header before a lone LF",
     lines({kHeader, "A=1", " [Other]\nK=1", ""}),
     lines({kHeader, "A=1", kRequired, " [Other]", "K=1", ""}), kUpdated},
    {"a lone LF between keys ends a line",
     lines({kHeader, "A=1\nB=2", ""}),
     lines({kHeader, "A=1", "B=2", kRequired, ""}), kUpdated},
    {"a lone bracket is no section header",
     lines({kHeader, " [ ", "]", ""}),
     lines({kHeader, " [ ", "]", kRequired, ""}), kUpdated},
    {"a padded header of the section itself ends it",
     lines({kHeader, "A=1", kHeader + " ", "B=2", ""}),
     lines({kHeader, "A=1", kRequired, kHeader + " ", "B=2", ""}), kUpdated},
    {"a bracketed value is no section header",
     lines({kHeader, "Path=[x", "A=[x]y", ""}),
     lines({kHeader, "Path=[x", "A=[x]y", kRequired, ""}), kUpdated},
    {"required line only outside the section",
     lines({"[Other]", kRequired, "", kHeader, "A=1", ""}),
     lines({"[Other]", kRequired, "", kHeader, "A=1", kRequired, ""}),
     kUpdated},
    {"blanks and a tab do not end the section",
     lines({kHeader, "   ", "\t", "A=1", ""}),
     lines({kHeader, "   ", "\t", "A=1", kRequired, ""}), kUpdated},
    {"lines ended by LF alone", kHeader + "\nA=1\n\n[X]\n",
     lines({kHeader, "A=1", kRequired, "", "[X]"}), kUpdated},
    {"an LF after CR LF is an empty line, which ends the section",
     kHeader + "\r\nA=1\r\n\nB=2", lines({kHeader, "A=1", kRequired, "", "B=2"}),
     kUpdated},
    {"a UTF-16 configuration with CR LF ends is left as it is",
     utf16(lines({kHeader, "A=1", ""})), utf16(lines({kHeader, "A=1", ""})),
     kNotFound},
    {"a UTF-16 configuration with LF ends is left as it is",
     utf16(kHeader + "\nA=1\n\n"), utf16(kHeader + "\nA=1\n\n"), kNotFound},
    {"a UTF-16 configuration of more than 32 KB with LF ends",
     utf16(kHeader + "\n" + std::string(20000, 'v') + "\n\n"),
     utf16(kHeader + "\n" + std::string(20000, 'v') + "\n\n"), kNotFound},
    {"a Ctrl-Z stays in its line, and what follows it is read",
     lines({kHeader, "A=1"}) + "\x1A" + lines({"junk", ""}),
     lines({kHeader, "A=1", "\x1Ajunk", kRequired, ""}), kUpdated},
    {"a Ctrl-Z as the last byte is the end mark, not copied",
     lines({kHeader, "A=1", ""}) + "\x1A", lines({kHeader, "A=1", kRequired, ""}),
     kUpdated},
    {"lines ended by CR alone", kHeader + "\rA=1\r\r",
     lines({kHeader, "A=1", kRequired, ""}), kUpdated},
    {"NUL bytes are dropped", kHeader + "\r\nA=\0"s "1\r\n\r\n"s,
     lines({kHeader, "A=1", kRequired, ""}), kUpdated},
};

// The checks are EXPECTs, which do not stop the test, so one failing row still shows all its
// differences and the later rows still run.
TEST(PatchRun, ConfigurationsBecomeTheirPatchedForm) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for every row: a run leaves kvb_rune.bak behind, and a second run in the same
    // folder would not start as a first one.
    ScratchFolder folder;
    write_file(folder / "rune.ini", c.configuration);
    auto run = run_program({KV_INST2_PATH}, folder.path(), {}, {"COMSPEC"});
    EXPECT_EQ(run.output, c.output);
    // The exit code is 0 for all three outcomes, so only the printed text tells them apart.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(folder / "rune.ini"), c.patched);
    // The work file must be gone after runs that changed nothing as well as after a patch.
    EXPECT_FALSE(file_exists(folder / "kvo_rune.ini"));
  }
}

TEST(PatchRun, LongLinesAreCopiedWhole) {
  ScratchFolder folder;
  // With the header and the empty line the file comes to 32025 bytes. The line has no equals sign,
  // yet it neither ends the section nor gets dropped.
  std::string long_value(32000, 'x');
  write_file(folder / "rune.ini", lines({kHeader, long_value, ""}));
  auto run = run_program({KV_INST2_PATH}, folder.path(), {}, {"COMSPEC"});
  EXPECT_EQ(run.output, kUpdated);
  // The whole file is compared, so a long line that was cut, or split by an extra line end, would
  // fail here.
  EXPECT_EQ(read_file(folder / "rune.ini"),
            lines({kHeader, long_value, kRequired, ""}));
}

// A file far longer than the longest line, as a Linux server saves it: each
// LF ends a line, and every line comes back with CR LF.
TEST(PatchRun, LfOnlyConfigurationOfManyLinesIsPatched) {
  ScratchFolder folder;
  std::string configuration, patched;
  // The size counted is that of the LF form, and the loop stops at the first line that reaches
  // 84992 bytes.
  for (int i = 0; configuration.size() < 83 * 1024; ++i) {
    std::string number = std::to_string(i);
    // Every fortieth line is a header, starting with the first: [S0], Key1=Value up to
    // Key39=Value, then [S40]. No empty lines stand between these sections.
    std::string line = i % 40 ? "Key" + number + "=Value" : "[S" + number + "]";
    configuration += line + "\n";
    // Both texts grow from the same line and differ only in its end, so the expected file is one
    // byte longer for each line.
    patched += line + "\r\n";
  }
  // The section to patch comes last, so the run has to split everything before it at the LFs to
  // find the header at the start of a line.
  configuration += kHeader + "\nA=1\n\n";
  patched += lines({kHeader, "A=1", kRequired, ""});
  write_file(folder / "rune.ini", configuration);
  auto run = run_program({KV_INST2_PATH}, folder.path(), {}, {"COMSPEC"});
  EXPECT_EQ(run.output, kUpdated);
  EXPECT_EQ(read_file(folder / "rune.ini"), patched);
  // The backup keeps the LF ends: it holds the bytes from before the patch, not the rewritten
  // lines.
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), configuration);
}

}  // namespace
