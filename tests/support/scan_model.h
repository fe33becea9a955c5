// The rules by which the program reads a configuration and adds the line
// (the README's "How the section is found"), written apart from the
// program from their statement: the yardstick for what a run makes of a
// configuration.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

struct ModelledScan {
  // "added", "present", "not found", or "error 5" for a line too long.
  std::string outcome;
  // The work file as the scan writes it whole; empty after error 5.
  std::string work_file;
  bool operator==(const ModelledScan&) const = default;
};

ModelledScan modelled_scan(std::string_view configuration);

}  // namespace testing_support
