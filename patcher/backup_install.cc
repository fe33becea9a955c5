#include "patcher/backup_install.h"

namespace patcher {

void make_first_backup(host::Host& host) {
  host.files.open_read_write("kvb_rune.bak", kFirstBackupFile);
  std::int32_t length = host.files.file_length(kFirstBackupFile);
  host.files.close_file(kFirstBackupFile);
  if (length == 0) host.commands.run_command("copy rune.ini kvb_rune.bak > nul");
}

void install_work_file(host::Host& host) {
  host.commands.run_command("copy rune.ini kvb_rune.ini > nul");
  host.commands.run_command("copy kvo_rune.ini Rune.ini > nul");
}

bool work_file_installed(host::Host& host) {
  host.files.open_for_reading("rune.ini", kConfigurationFile);
  host.files.open_for_reading("kvo_rune.ini", kWorkFile);
  bool installed = host.files.same_bytes(kConfigurationFile, kWorkFile);
  host.files.close_file(kConfigurationFile);
  host.files.close_file(kWorkFile);
  return installed;
}

void remove_work_file(host::Host& host) {
  host.commands.run_command("del kvo_rune.ini");
}

}  // namespace patcher
