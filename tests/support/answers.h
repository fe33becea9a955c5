// What the program answers to arguments, as the POSIX build writes it; the
// Windows build ends its lines with CR LF and names its own help switches
// and documentation.
#pragma once

#include <string>

namespace testing_support {

// Holds the expected answers as whole strings, line ends included. The help line, the
// documentation line and the sample command are strings of their own that kUsage joins into the
// full help text, so a change to one of them changes both. They must stay defined before kUsage,
// which reads them while it is being initialized.
inline const std::string kUsageHelpLine =
    "  -h, --help        show this help; touches nothing\n";
inline const std::string kUsageDocumentation =
    "Every message and report, and what to do about it: man kv_inst2\n";
// A pipeline ends with the status of its last command, so grep decides the result here: 0 when a
// line starts with either text, though kv_inst2 itself exits with 0 in any case.
inline const std::string kUsageOutcomeTest =
    "  kv_inst2 | grep -q -e '^Success!' -e '^Rune.ini file already had'\n";
inline const std::string kUsage =
    "Usage: kv_inst2 [--check]\n"
    "Registers the server package StoneSpiralEditions in the game Rune: adds\n"
    "the line ServerPackages=StoneSpiralEditions to the [Engine.GameEngine]\n"
    "section of rune.ini when the section lacks it.\n"
    "\n"
    "Quit the game and its server, then run it without arguments in the\n"
    "game's System folder, where rune.ini is. It asks nothing and says what\n"
    "it did. The backups stay in that folder: kvb_rune.bak holds rune.ini as\n"
    "it was before the first run, kvb_rune.ini as it was before the latest\n"
    "run that added the line.\n"
    "\n"
    "A run's exit code is always 0 and its lines end in CR LF: a script\n"
    "reads what it says, as this line does, true when the line is in place:\n" +
    kUsageOutcomeTest +
    "\n"
    "  --check           say in one line what a run would do, and exit\n"
    "                    with 0: the line is there; 1: a run would change\n"
    "                    rune.ini; 2: a run would change nothing (no\n"
    "                    section, no rune.ini, UTF-16 that ends in half\n"
    "                    a character); 3: it cannot tell (a program runs\n"
    "                    from the folder, rune.ini is read-only or\n"
    "                    unreadable, a report). It writes nothing, runs\n"
    "                    no command, waits for no run.\n" +
    kUsageHelpLine +
    "  --version         show the version; touches nothing\n"
    "\n" +
    kUsageDocumentation;
// KV_VERSION has to be a string literal, since only adjacent literals join without an operator:
// "1.0" would give "kv_inst2 1.0" and a line end.
inline const std::string kVersionAnswer = "kv_inst2 " KV_VERSION "\n";
inline const std::string kArgumentsRefused =
    "ERROR: kv_inst2 takes no arguments, no changes were made (see kv_inst2 "
    "--help).\n";

}  // namespace testing_support
