// A screen as tmux's capture-pane prints it: a line per row, without the
// row's trailing blanks; blank rows but for those given.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class ExpectedScreen {
 public:
  explicit ExpectedScreen(int rows = 25)
      : rows_(static_cast<std::size_t>(rows)) {}
  ExpectedScreen& row(int number, const std::string& text) {
    rows_.at(static_cast<std::size_t>(number - 1)) = text;
    return *this;
  }
  ExpectedScreen& rows_from(int first, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) row(first++, text);
    return *this;
  }
  std::string text() const {
    std::string screen;
    for (const std::string& row : rows_) screen += row + "\n";
    return screen;
  }

 private:
  std::vector<std::string> rows_;
};

}  // namespace testing_support
