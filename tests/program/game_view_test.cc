// What the game sees in the configuration the program leaves: the real
// program over generated configurations, judged by a model of the game's
// own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "tests/support/files.h"
#include "tests/support/game_reader.h"
#include "tests/support/in_process_program.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/promises.h"

namespace {

using testing_support::GameView;
using testing_support::InProcessProgram;
using testing_support::read_as_game;
using testing_support::read_file;
using testing_support::write_file;

constexpr char kPackage[] = "StoneSpiralEditions";

TEST(GameReader, ReadsAsTheGameWasSeenToRead) {
  struct Case {
    const char* name;
    std::string configuration;
    GameView view;
  };
  const std::vector<Case> cases = {
      {"any run of CR and LF ends a line; each line is trimmed",
       "\t[A] \r\r\n\n K = 1 \n=2\rnothing\r\n", {{"a", {{"k", {"1"}}}}}},
      {"comments, and lines before the first header",
       "X=0\r\n[A]\r\n;K=1\r\n//K=2\r\nK=3", {{"a", {{"k", {"3"}}}}}},
      {"sections and keys merge case-blind",
       "[A]\r\nK=1\r\n[B]\r\nL=2\r\n[a]\r\nk=1\r\n[]\r\n[",
       {{"a", {{"k", {"1", "1"}}}}, {"b", {{"l", {"2"}}}}, {"", {}}}},
      {"a key splits at its first sign", "[A]\r\nK=a=b\r\n",
       {{"a", {{"k", {"a=b"}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_as_game(c.configuration), c.view);
  }
}

// How the lines of a configuration end.
enum class LineEnds {
  kWindows,  // CR LF, now and then a lone LF as a Linux editor adds it, or a
             // lone CR
  kLinux,    // LF, as the engine's Linux builds save the file
  kMixed,    // CR LF, LF and CR alike, as files edited on both systems
};

// Engine-style configurations with the quirks that hand-edited files have.
class Configurations {
 public:
  Configurations(unsigned seed, LineEnds ends) : random_(seed), ends_(ends) {}

  std::string next() {
    std::string text;
    if (chance(10)) line(text, pick({"; Rune", "Stray=1"}));
    std::vector<std::string> sections = {"URL", "Engine.Engine",
                                         "Core.System", "IpDrv.TcpNetDriver"};
    sections.resize(1 + random_() % sections.size());
    int engine_sections = chance(10) ? 0 : chance(12) ? 2 : 1;
    for (int i = 0; i < engine_sections; ++i)
      sections.insert(sections.begin() + random_() % (sections.size() + 1),
                      "Engine.GameEngine");
    for (const std::string& name : sections) section(text, name);
    if (chance(20)) text.resize(text.size() - last_end_.size());
    return text;
  }

 private:
  bool chance(unsigned percent) { return random_() % 100 < percent; }

  std::string pick(std::initializer_list<std::string> choices) {
    return choices.begin()[random_() % choices.size()];
  }

  std::string stray_blanks() {
    return chance(85) ? "" : pick({" ", "\t", "  ", " \t"});
  }

  std::string mixed_case(std::string text) {
    if (chance(70)) return text;
    for (char& c : text)
      c = chance(50) ? platform::ascii_upper(c) : platform::ascii_lower(c);
    return text;
  }

  std::string line_end() {
    switch (ends_) {
      case LineEnds::kWindows:
        return chance(92) ? "\r\n" : chance(75) ? "\n" : "\r";
      case LineEnds::kLinux:
        return "\n";
      case LineEnds::kMixed:
        return pick({"\r\n", "\n", "\r"});
    }
    return "";
  }

  void line(std::string& text, const std::string& content) {
    last_end_ = line_end();
    text += content + last_end_;
  }

  void section(std::string& text, const std::string& name) {
    bool engine = name == "Engine.GameEngine";
    if (engine) {
      // Named first: GCC 12 warns falsely (-Wrestrict) when a temporary
      // string follows a literal in a sum.
      const std::string header = chance(5) ? name + "] " : mixed_case(name) + "]";
      line(text, "[" + header);
    } else {
      line(text, stray_blanks() + "[" + name + "]" + stray_blanks());
    }
    for (unsigned n = random_() % 6; n > 0; --n) line(text, entry(engine));
    if (chance(80)) line(text, "");
  }

  std::string entry(bool engine) {
    int value = random_() % 100;
    if (engine && chance(30))
      return pick({mixed_case("ServerPackages=StoneSpiralEditions"),
                   "ServerPackages = StoneSpiralEditions",
                   "ServerPackages=Rune" + std::to_string(value)});
    return pick({"Key" + std::to_string(value) + "=" + std::to_string(value),
                 " Padded = " + std::to_string(value), "; comment",
                 "// comment", "   ", "\t", "ServerPackages=Other",
                 "ServerName=\x1a" + std::to_string(value % 10) + "Red"});
  }

  std::mt19937 random_;
  LineEnds ends_;
  std::string last_end_;
};

std::size_t count_package(const std::vector<std::string>& values) {
  return std::count_if(values.begin(), values.end(), [](const std::string& v) {
    return platform::same_but_case(v, kPackage);
  });
}

std::vector<std::string> server_packages(GameView view) {
  return view["engine.gameengine"]["serverpackages"];
}

// The view after the run is the view before it with one more entry for the
// package in the section's ServerPackages, wherever it stands in the list.
bool holds_one_more_package(const GameView& before, const GameView& after) {
  std::vector<std::string> packages = server_packages(after);
  for (std::size_t i = 0; i < packages.size(); ++i) {
    if (!platform::same_but_case(packages[i], kPackage)) continue;
    GameView without = after;
    std::vector<std::string>& values =
        without["engine.gameengine"]["serverpackages"];
    values.erase(values.begin() + i);
    if (values.empty()) without["engine.gameengine"].erase("serverpackages");
    if (without == before) return true;
  }
  return false;
}

// The exit code of --check that agrees with the outcome of a run.
int verdict_of(const std::string& outcome) {
  if (outcome == testing_support::kAlreadyPresent) return 0;
  return outcome == testing_support::kUpdated ? 1 : 2;
}

// One run on a configuration; the outcome it showed, checked against what
// the game sees in rune.ini before and after, the promises of every run,
// and the verdict of --check before it, which changed nothing.
std::string check_run(const std::string& configuration) {
  InProcessProgram program;
  write_file(program.folder / "rune.ini", configuration);
  const std::string_view check[] = {"--check"};
  testing_support::RunPromises looked(program.folder.path());
  const int verdict = program.run(check);
  looked.expect_kept(program.console.standard_output);
  EXPECT_EQ(testing_support::folder_names(program.folder.path()),
            std::vector<std::string>{"rune.ini"});
  EXPECT_EQ(read_file(program.folder / "rune.ini"), configuration);
  program.console.standard_output.clear();
  testing_support::RunPromises promises(program.folder.path());
  EXPECT_EQ(program.run(), 0);
  const std::string& output = program.console.standard_output;
  promises.expect_kept(output);
  EXPECT_EQ(verdict, verdict_of(output)) << output;
  std::string patched = read_file(program.folder / "rune.ini");
  GameView before = read_as_game(configuration);
  GameView after = read_as_game(patched);
  if (output == testing_support::kUpdated) {
    EXPECT_EQ(count_package(server_packages(after)),
              count_package(server_packages(before)) + 1);
    EXPECT_TRUE(holds_one_more_package(before, after));
  } else {
    EXPECT_EQ(patched, configuration);
    if (output == testing_support::kAlreadyPresent)
      EXPECT_GT(count_package(server_packages(before)), 0u);
    else
      EXPECT_EQ(output, testing_support::kNotFound);
  }
  return output;
}

TEST(GameView, TheGameSeesWhatTheOutcomeSays) {
  // A colour code in a server's name holds the byte 1Ah, which the game
  // reads as any other; only as the file's last byte is it the end mark.
  const std::string colour = "ServerName=\x1a" "4Red\x1a" "1Server";
  const std::vector<std::string> hand_cases = {
      "[URL]\r\n" + colour + "\r\n\r\n[Engine.GameEngine]\r\nA=1\r\n\r\n"
      "[Core.System]\r\nB=2\r\n",
      "[Engine.GameEngine]\r\n" + colour + "\r\n\r\n",
      "[Engine.GameEngine]\r\nA=1\r\n\r\n[URL]\r\n" + colour +
          "\r\n\r\n[Core.System]\r\nB=2\r\n",
      "[Engine.GameEngine]\r\nA=1\r\n\r\n[Core.System]\r\nB=2\r\n\x1a",
      "[Engine.GameEngine]\r\nServerPackages=A\r\n[Other] \r\nK=1\r\n\r\n",
      "[Engine.GameEngine]\r\nServerPackages=A\n[Other]\r\nK=1\r\n\r\n",
      "[Engine.GameEngine]\r\nA=1\r\n\t[Other]\t\r\nB=2",
      "[Engine.GameEngine]\r\nA=1\r\n[Other]\nServerPackages="
      "StoneSpiralEditions\r\n\r\n",
  };
  for (const std::string& configuration : hand_cases) {
    SCOPED_TRACE(configuration);
    EXPECT_EQ(check_run(configuration), testing_support::kUpdated);
  }
  for (LineEnds ends : {LineEnds::kWindows, LineEnds::kLinux, LineEnds::kMixed}) {
    std::map<std::string, int> outcomes;
    Configurations generated(2026, ends);
    for (int i = 0; i < 300; ++i) {
      std::string configuration = generated.next();
      SCOPED_TRACE(configuration);
      ++outcomes[check_run(configuration)];
    }
    // Every outcome is met often enough for the check to mean something.
    EXPECT_GT(outcomes[testing_support::kUpdated], 100);
    EXPECT_GT(outcomes[testing_support::kAlreadyPresent], 30);
    EXPECT_GT(outcomes[testing_support::kNotFound], 15);
  }
}

}  // namespace
