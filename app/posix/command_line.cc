// A POSIX program's command line: "-h" and "--help" ask for the usage, and
// text ends its lines with LF.
#include "app/arguments.h"

namespace app {
namespace {

constexpr std::string_view kHelpSwitches[] = {"-h", "--help"};

}  // namespace

const CommandLineConventions kConventions{
    "\n", kHelpSwitches,
    "Every message and report, and what to do about it: man kv_inst2",
    "kv_inst2 | grep -q -e '^Success!' -e '^Rune.ini file already had'"};

}  // namespace app
