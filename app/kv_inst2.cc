/*
 * Builds the host over the platform and returns the exit code of one of three paths; the check is
 * tested first, because answer_to would refuse it.
 */
#include "app/kv_inst2.h"

#include "app/arguments.h"
#include "host/host.h"
#include "patcher/patch_run.h"

namespace app {

int run_kv_inst2(platform::Dos& dos,
                 std::span<const std::string_view> arguments) {
  host::Host host(dos);
  if (asks_for_check(arguments))
    return host.frame.start_look(patcher::kModule,
                                 [&] { return patcher::check_folder(host); });
  if (!arguments.empty()) return host.frame.answer(answer_to(arguments));
  return host.frame.start_run(patcher::kModule,
                              [&] { patcher::patch_run(host); });
}

}  // namespace app
