/*
 * Runs the patcher on a host that gets its DOS services from POSIX.
 */
#include "host/host.h"
#include "patcher/patch_run.h"
#include "platform/posix/posix_dos.h"

int main() {
  platform::posix::PosixDos dos;
  host::Host host(dos);
  host.frame.start_run(patcher::kModule, [&] { patcher::patch_run(host); });
}
