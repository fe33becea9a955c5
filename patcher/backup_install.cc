#include "patcher/backup_install.h"

namespace patcher {
namespace {

// Whether the file holds exactly the bytes of rune.ini. Of the two, `made`
// is the one that a command should have made: missing, it was not made.
bool holds_configuration(host::Host& host, std::string_view name,
                         std::string_view made) {
  if (!host.files.check_file_or_missing(made)) return false;
  host.files.open_for_reading("rune.ini", kConfigurationFile);
  host.files.open_for_reading(name, kWorkFile);
  bool same = host.files.same_bytes(kConfigurationFile, kWorkFile);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(kWorkFile);
  return same;
}

enum class FirstBackup { kEmpty, kKept, kStrangers };

// What the first backup holds; a missing backup is made, empty. Bytes that
// someone else put there, neither the runner nor the configuration's
// owner, are no configuration of theirs.
FirstBackup first_backup(host::Host& host) {
  host.files.open_read_write("kvb_rune.bak", kFirstBackupFile);
  bool empty = host.files.file_length(kFirstBackupFile) == 0;
  bool strangers = host.files.owned_by_stranger(kFirstBackupFile);
  host.files.close_file(kFirstBackupFile);
  if (empty) return FirstBackup::kEmpty;
  return strangers ? FirstBackup::kStrangers : FirstBackup::kKept;
}

}  // namespace

// A copy that failed would leave a first backup that is not the original,
// and the next run would fill it with the patched configuration; so the
// copy is checked, and what a failed one left is cut away for the next run
// to try again. Only a file is copied: the interpreter would copy what a
// folder holds, or wait for a pipe, or read a device without end.
bool make_first_backup(host::Host& host) {
  FirstBackup found = first_backup(host);
  if (found != FirstBackup::kEmpty) return found == FirstBackup::kKept;
  host.files.check_file_or_missing("rune.ini");
  host.files.look_before_command(kCommandTargets);
  host.commands.run_command("copy rune.ini kvb_rune.bak > nul");
  if (holds_configuration(host, "kvb_rune.bak", "kvb_rune.bak")) return true;
  if (first_backup(host) == FirstBackup::kKept) {
    host.files.open_for_writing("kvb_rune.bak", kFirstBackupFile);
    host.files.close_file(kFirstBackupFile);
  }
  return false;
}

// Without the previous copy the run could not be undone, so the work file
// goes in only once that copy holds the configuration.
Install install_work_file(host::Host& host) {
  host.files.look_before_command(kCommandTargets);
  host.commands.run_command("copy rune.ini kvb_rune.ini > nul");
  if (!holds_configuration(host, "kvb_rune.ini", "kvb_rune.ini"))
    return Install::kNoPreviousCopy;
  return put_work_file_in_place(host);
}

// The work file holds what rune.ini will hold, so it gets rune.ini's
// permission bits first: the copy over rune.ini keeps no more than its
// source's. What stands as rune.ini afterwards must hold the work file's
// bytes, and it and the previous copy must be on disk before the run says
// so; until then the work file stays.
Install put_work_file_in_place(host::Host& host) {
  if (!host.files.give_named_files_mode("kvo_rune.ini"))
    return Install::kNotInstalled;
  host.files.look_before_command(kCommandTargets);
  host.commands.run_command("copy kvo_rune.ini Rune.ini > nul");
  host.files.named_file_replaced();
  if (!holds_configuration(host, "kvo_rune.ini", "rune.ini") ||
      !host.files.flush_file("kvb_rune.ini") ||
      !host.files.flush_file("rune.ini"))
    return Install::kNotInstalled;
  return Install::kInstalled;
}

void remove_work_file(host::Host& host) {
  host.commands.run_command("del kvo_rune.ini");
}

}  // namespace patcher
