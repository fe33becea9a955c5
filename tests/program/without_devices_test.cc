// A root that holds no devices, as a container or a minimal root may: with
// /dev empty, a whole run with the bundled interpreter still patches, for
// its copies send their output to NUL without opening a device.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::kOriginal;
using testing_support::kPatched;

TEST(WithoutDevices, RunWithTheBundledInterpreterPatches) {
  if (!testing_support::devices_can_be_hidden())
    GTEST_SKIP() << "needs root, to mount an empty /dev in a namespace";
  testing_support::ScratchFolder game;
  testing_support::write_file(game / "rune.ini", kOriginal);

  testing_support::ProgramRun run = testing_support::run_without_devices(
      {KV_INST2_PATH}, game.path(), {"COMSPEC"});

  EXPECT_EQ(run.output, testing_support::kUpdated);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(testing_support::files_in(game.path()),
            (std::map<std::string, std::string>{{"kvb_rune.bak", kOriginal},
                                                {"kvb_rune.ini", kOriginal},
                                                {"rune.ini", kPatched}}));
}

}  // namespace
