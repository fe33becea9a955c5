#include "patcher/patch_run.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "patcher/backup_install.h"
#include "platform/dos_names.h"

namespace patcher {
namespace {

constexpr std::string_view kListing[] = {"patcher/patch_run.cc",
                                         "patcher/backup_install.cc"};

constexpr std::string_view kSectionHeader = "[Engine.GameEngine]";
constexpr std::string_view kRequiredLine = "ServerPackages=StoneSpiralEditions";

constexpr std::string_view kUpdated =
    "Success! Rune.ini file was updated correctly";
constexpr std::string_view kAlreadyPresent =
    "Rune.ini file already had the required line, no changes were made";
constexpr std::string_view kNotFound[] = {
    "ERROR: An unknown error occured",
    "No changes were made, required line was not found.",
    "Make sure you are running this program from the Rune\\System directory",
    "and that Rune.ini exists in the same directory as this program.",
    "",
    "If that's not the problem, you'll have to make the change manually.",
};
constexpr std::string_view kBackupNotMade =
    "ERROR: The backup kvb_rune.bak could not be made, no changes were made.";
constexpr std::string_view kQuitTheProgram =
    "Quit it (the game or its server), then run this program again.";
constexpr std::string_view kNotInstalled[] = {
    "ERROR: Rune.ini could not be updated, it may be read-only or the disk "
    "may be full.",
    "The updated configuration was kept in kvo_rune.ini.",
};
// What a look at the folder says.
constexpr std::string_view kCheckedPresent =
    "rune.ini has the required line: a run would change nothing.";
constexpr std::string_view kCheckedMissing =
    "rune.ini lacks the required line: a run would add it.";
constexpr std::string_view kCheckedReadOnly =
    "rune.ini lacks the required line and is read-only: a run could not add "
    "it.";
constexpr std::string_view kCheckedNoSection =
    "rune.ini has no [Engine.GameEngine] section that a run finds: a run "
    "would change nothing.";
constexpr std::string_view kCheckedNoConfiguration =
    "There is no rune.ini here: a run would change nothing.";
constexpr std::string_view kCheckedHalfUnit =
    "rune.ini is UTF-16 that ends in half a character: a run would change "
    "nothing.";
constexpr std::string_view kCheckedCutInstall =
    "rune.ini is an install cut short: a run would complete it.";
constexpr std::string_view kNoPreviousCopy[] = {
    "ERROR: Rune.ini could not be updated, kvb_rune.ini may be read-only or "
    "the disk may be full.",
    "The updated configuration was kept in kvo_rune.ini.",
};

struct ScanFlags {
  bool in_section = false;
  bool line_present = false;
  bool line_added = false;
};

// The same bytes once exactly the letters A to Z are taken as a to z;
// lines of other lengths are not looked at.
bool lines_match(std::string_view line, std::string_view wanted) {
  return platform::same_but_case(line, wanted);
}

// The line without the blanks and tabs at its ends, as the game reads it.
std::string_view trimmed(std::string_view line) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// The header of any other section, where the game finds one.
bool opens_section(std::string_view line) {
  std::string_view text = trimmed(line);
  return !text.empty() && text.front() == '[' && text.back() == ']';
}

// The section ends here; unless it holds the required line, that line is
// written now, as its last line.
void end_section(host::Host& host, ScanFlags& flags) {
  flags.in_section = false;
  if (flags.line_present) return;
  host.files.write_line(kWorkFile, kRequiredLine);
  flags.line_added = flags.line_present = true;
}

// Copies the configuration into the work file line by line, in its own
// encoding. The section runs from its header to the first empty line, the
// header of another section or the end of the file, whichever comes first.
ScanFlags scan_configuration(host::Host& host) {
  ScanFlags flags;
  host::String current_line(host.strings);
  // The engine saves the configuration as UTF-16 once a value needs it.
  host.files.encode_like(kWorkFile, kConfigurationFile);
  while (!host.files.at_end(kConfigurationFile)) {
    host.files.read_line(kConfigurationFile, current_line);
    std::string_view line = current_line.bytes();
    if (lines_match(line, kSectionHeader))
      flags.in_section = true;
    else if (flags.in_section && opens_section(line))
      end_section(host, flags);
    if (flags.in_section) {
      if (lines_match(line, kRequiredLine))
        flags.line_present = true;
      if (line.empty()) end_section(host, flags);
    }
    host.files.write_line(kWorkFile, current_line);
    // Outside the section a line needs a look only when it is the header:
    // the plain lines in front of the next header are copied at once.
    if (!flags.in_section)
      host.files.copy_plain_lines(kConfigurationFile, kWorkFile,
                                  kSectionHeader);
  }
  if (flags.in_section) end_section(host, flags);
  // Half a code unit at the end: the file is not one that the engine
  // saved, and nothing of it is put in place.
  if (host.files.odd_byte_at_end(kConfigurationFile)) return {};
  return flags;
}

// Whether rune.ini is what a copy of the work file cut short may leave:
// cmd.exe cuts its target, may set the full length first, and then writes
// it in pieces.
bool configuration_is_cut_work_file(host::Host& host) {
  bool cut = host.files.opens_for_reading("kvo_rune.ini", kWorkFile) &&
             host.files.is_own_file(kWorkFile) &&
             host.files.opens_for_reading("rune.ini", kConfigurationFile) &&
             host.files.holds_cut_copy(kConfigurationFile, kWorkFile);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(kWorkFile);
  return cut;
}

// The scan runs on the previous copy into the work file, opened to compare:
// nothing is written.
bool work_file_patches_previous_copy(host::Host& host) {
  bool patched =
      host.files.opens_for_reading("kvb_rune.ini", kPreviousCopyFile) &&
      host.files.is_own_file(kPreviousCopyFile) &&
      host.files.opens_for_comparing("kvo_rune.ini", kWorkFile) &&
      host.files.is_own_file(kWorkFile) &&
      scan_configuration(host).line_added &&
      host.files.holds_what_was_written(kWorkFile);
  host.files.close_file(kPreviousCopyFile);
  host.files.close_file(kWorkFile);
  return patched;
}

template <std::size_t N>
void print_lines(host::Host& host, const std::string_view (&lines)[N]) {
  for (std::string_view line : lines) host.console.print_line(line);
}

// A failed copy would lose the patched configuration with the work file,
// so the work file stays unless the configuration holds it now.
void end_after_install(host::Host& host, Install install) {
  if (install == Install::kInstalled) {
    host.console.print_line(kUpdated);
    remove_work_file(host);
  } else {
    print_lines(host, install == Install::kNoPreviousCopy ? kNoPreviousCopy
                                                          : kNotInstalled);
  }
  host.frame.end_run();
}

// The game or its server, running from the folder, would write the
// configuration anew from memory when it saves and so lose the line: while
// one runs, nothing is touched.
bool refused_while_a_program_runs_here(host::Host& host) {
  std::string program = host.programs.running_here();
  if (program.empty()) return false;
  host.console.print_line(
      "ERROR: " + program +
      " is running from this folder, no changes were made.");
  host.console.print_line(kQuitTheProgram);
  return true;
}

}  // namespace

const host::Module kModule{"KV_INST2", kListing};

bool finds_cut_install(host::Host& host) {
  return configuration_is_cut_work_file(host) &&
         work_file_patches_previous_copy(host);
}

void patch_run(host::Host& host) {
  if (refused_while_a_program_runs_here(host)) return host.frame.end_run();
  // Without an interpreter the run would end at its first copy, with an
  // empty first backup left behind.
  host.commands.check_interpreter();
  // A folder without rune.ini is the wrong folder, which the six lines say:
  // nothing is made there and no command runs.
  if (!host.files.is_in_folder("rune.ini")) {
    print_lines(host, kNotFound);
    return host.frame.end_run();
  }
  // The run works on the one configuration that it looks at here, and what
  // it makes is that file's owner's, as if they had run it.
  host.files.own_new_files_like("rune.ini");
  // A run cut short in its install may have left the configuration torn:
  // patched as it stands, it would be lost, the previous copy with it. That
  // install is completed first, before a first backup could be made of the
  // torn file.
  if (finds_cut_install(host))
    return end_after_install(host, put_work_file_in_place(host));
  if (!make_first_backup(host)) {
    host.console.print_line(kBackupNotMade);
    return host.frame.end_run();
  }
  host.files.open_for_reading("rune.ini", kConfigurationFile);
  host.files.open_for_writing("kvo_rune.ini", kWorkFile);
  ScanFlags flags = scan_configuration(host);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(kWorkFile);

  if (flags.line_added) return end_after_install(host, install_work_file(host));
  if (flags.line_present)
    host.console.print_line(kAlreadyPresent);
  else
    print_lines(host, kNotFound);
  remove_work_file(host);
  host.frame.end_run();
}

// The run's own steps in its own order, as far as they read: the look for a
// running program, for rune.ini in the folder and at its identity, for an
// install cut short, the scan into an output that keeps nothing.
CheckVerdict check_folder(host::Host& host) {
  std::string program = host.programs.running_here();
  if (!program.empty()) {
    host.console.print_line(program +
                            " is running from this folder: a run would touch "
                            "nothing.");
    return kCannotTell;
  }
  if (!host.files.is_in_folder("rune.ini")) {
    host.console.print_line(kCheckedNoConfiguration);
    return kRunWouldChangeNothing;
  }
  host.files.own_new_files_like("rune.ini");
  if (finds_cut_install(host)) {
    host.console.print_line(kCheckedCutInstall);
    return kRunWouldChange;
  }
  host.files.open_for_reading("rune.ini", kConfigurationFile);
  host.files.open_for_discarding(kWorkFile);
  ScanFlags flags = scan_configuration(host);
  bool half_unit = host.files.odd_byte_at_end(kConfigurationFile);
  // The install's copy does not replace a read-only file.
  bool read_only =
      flags.line_added && host.files.is_read_only(kConfigurationFile);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(kWorkFile);
  if (half_unit) {
    host.console.print_line(kCheckedHalfUnit);
    return kRunWouldChangeNothing;
  }
  if (read_only) {
    host.console.print_line(kCheckedReadOnly);
    return kCannotTell;
  }
  if (flags.line_added) {
    host.console.print_line(kCheckedMissing);
    return kRunWouldChange;
  }
  if (flags.line_present) {
    host.console.print_line(kCheckedPresent);
    return kLinePresent;
  }
  host.console.print_line(kCheckedNoSection);
  return kRunWouldChangeNothing;
}

}  // namespace patcher
