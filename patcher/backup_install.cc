#include "patcher/backup_install.h"

namespace patcher {
namespace {

// Whether the file holds exactly the bytes of rune.ini.
bool holds_configuration(host::Host& host, std::string_view name, int number) {
  host.files.open_for_reading("rune.ini", kConfigurationFile);
  host.files.open_for_reading(name, number);
  bool same = host.files.same_bytes(kConfigurationFile, number);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(number);
  return same;
}

// The first backup's length; a missing backup is made, empty.
std::int32_t first_backup_length(host::Host& host) {
  host.files.open_read_write("kvb_rune.bak", kFirstBackupFile);
  std::int32_t length = host.files.file_length(kFirstBackupFile);
  host.files.close_file(kFirstBackupFile);
  return length;
}

}  // namespace

// A copy that failed would leave a first backup that is not the original,
// and the next run would fill it with the patched configuration; so the
// copy is checked, and what a failed one left is cut away for the next run
// to try again. Only a file is copied: the interpreter would copy what a
// folder holds, or wait for a pipe, or read a device without end.
bool make_first_backup(host::Host& host) {
  if (first_backup_length(host) != 0) return true;
  host.files.check_file_or_missing("rune.ini");
  host.commands.run_command("copy rune.ini kvb_rune.bak > nul");
  if (holds_configuration(host, "kvb_rune.bak", kWorkFile)) return true;
  if (first_backup_length(host) != 0) {
    host.files.open_for_writing("kvb_rune.bak", kFirstBackupFile);
    host.files.close_file(kFirstBackupFile);
  }
  return false;
}

void install_work_file(host::Host& host) {
  host.commands.run_command("copy rune.ini kvb_rune.ini > nul");
  host.commands.run_command("copy kvo_rune.ini Rune.ini > nul");
}

bool work_file_installed(host::Host& host) {
  return holds_configuration(host, "kvo_rune.ini", kWorkFile);
}

void remove_work_file(host::Host& host) {
  host.commands.run_command("del kvo_rune.ini");
}

}  // namespace patcher
