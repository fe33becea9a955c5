#include "app/kv_inst2.h"

#include "host/host.h"
#include "patcher/patch_run.h"

namespace app {

int run_kv_inst2(platform::Dos& dos) {
  host::Host host(dos);
  return host.frame.start_run(patcher::kModule,
                              [&] { patcher::patch_run(host); });
}

}  // namespace app
