// A Windows program's command line: "/?" asks for the usage, as it does of
// Windows' own console programs, and so do "-h" and "--help"; text ends its
// lines with CR LF.
#include "app/arguments.h"

namespace app {
namespace {

constexpr std::string_view kHelpSwitches[] = {"/?", "-h", "--help"};

}  // namespace

const CommandLineConventions kConventions{
    "\r\n", kHelpSwitches,
    "Every message and report, and what to do about it: README.txt, beside\n"
    "kv_inst2.exe in its zip.",
    // Of the program's lines, only the two outcomes with the line in place
    // hold these words.
    "kv_inst2 | find \"Rune.ini file\" >nul"};

}  // namespace app
