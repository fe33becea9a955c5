// What the program answers to arguments, as the POSIX build writes it; the
// Windows build ends its lines with CR LF and names its own help switches
// and documentation.
#pragma once

#include <string>

namespace testing_support {

inline const std::string kUsageHelpLine =
    "  -h, --help        show this help; touches nothing\n";
inline const std::string kUsageDocumentation =
    "Every message and report, and what to do about it: man kv_inst2\n";
inline const std::string kUsage =
    "Usage: kv_inst2\n"
    "Registers the server package StoneSpiralEditions in the game Rune: adds\n"
    "the line ServerPackages=StoneSpiralEditions to the [Engine.GameEngine]\n"
    "section of rune.ini when the section lacks it.\n"
    "\n"
    "Quit the game and its server, then run it without arguments in the\n"
    "game's System folder, where rune.ini is. It asks nothing and says what\n"
    "it did. The backups stay in that folder: kvb_rune.bak holds rune.ini as\n"
    "it was before the first run, kvb_rune.ini as it was before the latest\n"
    "run that added the line.\n"
    "\n" +
    kUsageHelpLine +
    "  --version         show the version; touches nothing\n"
    "\n" +
    kUsageDocumentation;
inline const std::string kVersionAnswer = "kv_inst2 " KV_VERSION "\n";
inline const std::string kArgumentsRefused =
    "ERROR: kv_inst2 takes no arguments, no changes were made (see kv_inst2 "
    "--help).\n";

}  // namespace testing_support
