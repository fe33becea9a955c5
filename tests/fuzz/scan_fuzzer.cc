// Differential fuzzing of the line reader and the section scan: the real
// program, run in this process over the real file services on the bytes
// given, against the model of their rules (tests/support/scan_model.h).
// Any difference in the outcome or in the work file's bytes, any crash and
// any sanitizer report is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/kv_inst2.h"
#include "tests/support/double_stack.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/scan_model.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"

namespace {

using testing_support::ModelledScan;

// A console whose commands are not carried out, so the work file stays to be
// compared; its interpreter is only a name.
class NoCommands : public testing_support::ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  platform::Interpreter default_interpreter() override {
    return {"no-interpreter", {}};
  }
  platform::DosReply run_interpreter(std::string_view,
                                     std::string_view) override {
    return {};
  }
};

ModelledScan program(std::string_view bytes) {
  testing_support::ScratchFolder folder;
  testing_support::write_file(folder / "rune.ini", std::string(bytes));
  testing_support::write_file(folder / "kvb_rune.bak", "made");
  // The previous copy as its command would make it, so that the work file
  // goes as far as its install.
  testing_support::write_file(folder / "kvb_rune.ini", std::string(bytes));
  testing_support::DoubleStack<NoCommands> stack{folder.path()};
  NoCommands& console = stack.dos;
  app::run_kv_inst2(console);
  const std::string& output = console.standard_output;
  std::string outcome = output == testing_support::kNotInstalled ? "added"
                        : output == testing_support::kAlreadyPresent ? "present"
                        : output == testing_support::kNotFound ? "not found"
                        : output.find("Illegal function call") != std::string::npos
                            ? "error 5"
                            : "output " + output;
  if (outcome == "error 5") return {outcome, {}};
  return {outcome, testing_support::read_file(folder / "kvo_rune.ini")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ModelledScan expected = testing_support::modelled_scan(bytes);
  ModelledScan actual = program(bytes);
  if (actual == expected) return 0;
  std::fprintf(stderr, "model: %s, %zu bytes; program: %s, %zu bytes\n",
               expected.outcome.c_str(), expected.work_file.size(),
               actual.outcome.c_str(), actual.work_file.size());
  std::abort();
}
