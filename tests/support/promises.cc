#include "tests/support/promises.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/dos_names.h"
#include "tests/support/files.h"
#include "tests/support/scan_model.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using platform::same_but_case;

// Longer files, such as a sparse one of a TiB, are judged by their status.
constexpr off_t kLongestRead = off_t{64} << 20;

constexpr std::string_view kSuccess =
    "Success! Rune.ini file was updated correctly";
constexpr std::string_view kAlreadyPresent =
    "Rune.ini file already had the required line, no changes were made";
constexpr std::string_view kNotFound = "ERROR: An unknown error occured";
constexpr std::string_view kNotUpdated = "ERROR: Rune.ini could not be updated, ";
constexpr std::string_view kNotInstalled =
    "ERROR: Rune.ini could not be updated, it may be read-only or the disk "
    "may be full.";
// kvcmd's new file while it copies: a killed copy leaves it, and the next
// copy in the folder removes it.
constexpr std::string_view kCopyPrefix = ".kvcmd-";
constexpr std::size_t kCopyLetters = 6;

// What a run said, by its lines taken whole, with the blanks and the CR
// around each dropped as a screen shows them: a program's name that holds
// a message within a line of the run's own says nothing.
struct Said {
  bool success = false;
  bool already_present = false;
  bool not_found = false;
  bool not_updated = false;    // either of the two "could not be updated"
  bool not_installed = false;  // the one after the install's copy
  bool report = false;
  bool outcome() const {
    return success || already_present || not_found || not_updated;
  }
};

Said said_in(std::string_view output) {
  static const std::regex kReportLine(
      "[^:]* in module KV_INST2 at address [0-9A-F*]{4}:[0-9A-F*]{4}");
  Said said;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    said.success |= line == kSuccess;
    said.already_present |= line == kAlreadyPresent;
    said.not_found |= line == kNotFound;
    said.not_updated |= line.starts_with(kNotUpdated);
    said.not_installed |= line == kNotInstalled;
    said.report |= std::regex_match(line.begin(), line.end(), kReportLine);
  }
  return said;
}

Status status_from(const struct stat& info, const std::string& path) {
  Status status;
  status.exists = true;
  status.mode = info.st_mode;
  status.uid = info.st_uid;
  status.gid = info.st_gid;
  status.dev = info.st_dev;
  status.ino = info.st_ino;
  status.nlink = info.st_nlink;
  status.size = info.st_size;
  status.mtime = std::int64_t{info.st_mtim.tv_sec} * 1000000000 +
                 info.st_mtim.tv_nsec;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ignored;
    status.link = fs::read_symlink(path, ignored).string();
  }
  if (S_ISREG(info.st_mode) && info.st_size <= kLongestRead)
    status.bytes = read_file(path);
  return status;
}

// A link itself; followed, what it leads to.
Status status_of(const std::string& path, bool followed = false) {
  struct stat info;
  int got = followed ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  return got == 0 ? status_from(info, path) : Status{};
}

bool is_file(const Status& status) {
  return status.exists && S_ISREG(status.mode);
}

// The same file, as the run left it or not.
bool unchanged(const Status& before, const Status& after) {
  return before == after;
}

// The names of the folder that are the name but for the case of letters.
std::vector<std::string> names_like(const Look& look, std::string_view name) {
  std::vector<std::string> names;
  for (const auto& [entry, status] : look.folder)
    if (same_but_case(entry, name)) names.push_back(entry);
  return names;
}

// The one entry of the name, or a missing one when none or two match.
Status entry_like(const Look& look, std::string_view name) {
  std::vector<std::string> names = names_like(look, name);
  return names.size() == 1 ? look.folder.at(names[0]) : Status{};
}

void look_into(const std::string& root, const std::string& inner,
               std::map<std::string, Status>& paths) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root + inner, ignored)) {
    std::string path = inner + "/" + entry.path().filename().string();
    Status status = status_of(root + path);
    paths[path] = status;
    if (S_ISDIR(status.mode)) look_into(root, path, paths);
  }
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

std::string described(const Status& file) {
  return std::to_string(file.uid) + ":" + std::to_string(file.gid) + " " +
         octal(file.mode);
}

bool in_group(const Runner& runner, gid_t group) {
  return std::find(runner.groups.begin(), runner.groups.end(), group) !=
         runner.groups.end();
}

// Whether everyone whom the file lets in is let in as far by rune.ini: a
// class of users gets no more than rune.ini gives each user who may fall in
// it. Where the file's group is rune.ini's, its group gets at most rune.ini's
// group bits; where not, its group and everyone else may or may not be in
// rune.ini's group, and get at most what rune.ini gives both its group and
// everyone else.
bool no_more_open(const Status& file, const Status& configuration) {
  mode_t group = (configuration.mode >> 3) & 07;
  mode_t others = configuration.mode & 07;
  if (file.gid != configuration.gid) group = others = group & others;
  return ((file.mode >> 3) & 07 & ~group) == 0 && (file.mode & 07 & ~others) == 0;
}

// What a copy of `whole` cut short may leave: a beginning of it, then
// nothing or NUL bytes alone, no longer than it and not all of it.
bool cut_copy_of(const std::string& copy, const std::string& whole) {
  if (copy.size() > whole.size() || copy == whole) return false;
  auto same = std::mismatch(copy.begin(), copy.end(), whole.begin()).first;
  return std::all_of(same, copy.end(), [](char c) { return c == '\0'; });
}

// A file that the program takes for one of its own, as one that it would
// write in place: one name, rune.ini's owner's in a root run, else the
// runner's, and no more open than rune.ini.
bool own_file(const Status& file, const Status& configuration,
              const Runner& runner) {
  uid_t owner = runner.uid == 0 ? configuration.uid : runner.uid;
  return is_file(file) && file.bytes && file.nlink == 1 && file.uid == owner &&
         no_more_open(file, configuration);
}

// Whether the folder holds an install cut short, which a run completes:
// rune.ini what a cut copy of the work file leaves, the work file exactly
// the patched previous copy, both the program's own.
bool cut_install(const Look& look, const Status& configuration,
                 const Runner& runner) {
  const Status work = entry_like(look, "kvo_rune.ini");
  const Status previous = entry_like(look, "kvb_rune.ini");
  if (!is_file(configuration) || !configuration.bytes ||
      !own_file(work, configuration, runner) ||
      !own_file(previous, configuration, runner) ||
      !cut_copy_of(*configuration.bytes, *work.bytes))
    return false;
  ModelledScan scan = modelled_scan(*previous.bytes);
  return scan.outcome == "added" && scan.work_file == *work.bytes;
}

class Judge {
 public:
  Judge(const Look& before, const Look& after, const Runner& runner,
        std::string_view output, RunEnd end, Copies copies)
      : before_(before), after_(after), runner_(runner), said_(said_in(output)),
        end_(end), copies_(copies) {
    // The one rune.ini that the run found, under its name before the run,
    // whatever other spelling it may have left beside it.
    std::vector<std::string> spellings = names_like(before, "rune.ini");
    if (spellings.size() == 1) {
      before_configuration_ = before.configurations.at(spellings[0]);
      auto now = after.configurations.find(spellings[0]);
      if (now != after.configurations.end())
        after_configuration_ = now->second;
    }
    const Status& original = before_configuration_;
    if (!is_file(original) || !original.bytes) return;
    original_ = original.bytes;
    if (cut_install(before, original, runner)) {
      patched_ = entry_like(before, "kvo_rune.ini").bytes;
      cut_previous_copy_ = entry_like(before, "kvb_rune.ini").bytes;
      return;
    }
    ModelledScan scan = modelled_scan(*original_);
    if (scan.outcome == "added") patched_ = scan.work_file;
  }

  std::vector<std::string> broken() {
    configuration_bytes();
    configuration_status();
    made_files();
    first_backup();
    if (end_ != RunEnd::kCommand) {
      previous_copy();
      work_file();
    }
    other_names();
    outside();
    return broken_;
  }

 private:
  void note(std::string line) { broken_.push_back(std::move(line)); }

  // rune.ini is, byte for byte, the original or the whole patched file (the
  // work file, after an install cut short), and "Success!" comes only with
  // the patched file. A link stays the link.
  void configuration_bytes() {
    const Status& before = before_configuration_;
    const Status& after = after_configuration_;
    std::vector<std::string> spellings = names_like(before_, "rune.ini");
    if (spellings.size() > 1) {
      for (const std::string& name : spellings)
        if (!unchanged(before_.folder.at(name), entry(after_, name)))
          note(name + ", one of several spellings of rune.ini, changed");
      return;
    }
    if (spellings.size() == 1) {
      const Status& name_before = before_.folder.at(spellings[0]);
      const Status name_after = entry(after_, spellings[0]);
      if (S_ISLNK(name_before.mode) &&
          (name_after.link != name_before.link || !S_ISLNK(name_after.mode)))
        note("the link rune.ini was replaced");
    }
    bool success = said_.success;
    if (!original_) {
      if (!is_file(before) && !(before.exists == after.exists &&
                                (!before.exists || (before.dev == after.dev &&
                                                    before.ino == after.ino))))
        note("rune.ini, which was no file, changed");
      if (success && !is_file(before)) note("\"Success!\" without a rune.ini");
      return;
    }
    if (!is_file(after) || !after.bytes) {
      note("rune.ini is gone or no file any more");
      return;
    }
    if (*after.bytes != *original_ && after.bytes != patched_ &&
        !left_install_cut_short())
      note("rune.ini is neither the original nor the whole patched file");
    if (success && after.bytes != patched_)
      note("\"Success!\" without the patched rune.ini");
  }

  // A copy in place over rune.ini that failed or was cut short may leave a
  // beginning of the work file there, where the run kept that whole and the
  // previous copy: the next run completes that install.
  bool left_install_cut_short() const {
    return copies_ == Copies::kInPlace && patched_ &&
           cut_install(after_, after_configuration_, runner_) &&
           entry_like(after_, "kvo_rune.ini").bytes == patched_;
  }

  // rune.ini keeps its mode; its owner and group wherever the runner may
  // keep them: always as root, the group when the runner is in it. Where its
  // group is not kept, its group bits are at most its other bits.
  void configuration_status() {
    const Status& before = before_configuration_;
    const Status& after = after_configuration_;
    if (!is_file(before) || !is_file(after)) return;
    bool root = runner_.uid == 0;
    if (after.uid != before.uid && (root || after.uid != runner_.uid))
      note("rune.ini's owner went from " + std::to_string(before.uid) +
           " to " + std::to_string(after.uid));
    bool group_kept = after.gid == before.gid;
    if (!group_kept && (root || in_group(runner_, before.gid)))
      note("rune.ini's group went from " + std::to_string(before.gid) +
           " to " + std::to_string(after.gid));
    mode_t kept_bits = group_kept ? 07777 : 07707;
    mode_t group_allowed = before.mode & (before.mode << 3) & 070;
    bool mode_kept = (after.mode & kept_bits) == (before.mode & kept_bits) &&
                     (group_kept || (after.mode & 070 & ~group_allowed) == 0);
    if (!mode_kept)
      note("rune.ini's mode went from " + octal(before.mode) + " to " +
           octal(after.mode));
  }

  // Every file that the run makes or replaces, rune.ini excepted, is no
  // more open than rune.ini, and is rune.ini's owner's or the runner's.
  // Where no rune.ini stands, it holds nothing or is its owner's alone.
  void made_files() {
    const Status& configuration = before_configuration_;
    std::vector<std::string> spellings = names_like(after_, "rune.ini");
    for (const auto& [name, file] : after_.folder) {
      if (!is_file(file) ||
          std::find(spellings.begin(), spellings.end(), name) !=
              spellings.end())
        continue;
      auto was = before_.folder.find(name);
      if (was != before_.folder.end() && unchanged(was->second, file)) continue;
      if (!is_file(configuration)) {
        if (file.size > 0 && (file.mode & 077) != 0)
          note(name + " (" + described(file) +
               ") holds bytes and is open to others, where no rune.ini stands");
        continue;
      }
      if (file.uid != configuration.uid && file.uid != runner_.uid)
        note(name + " belongs to " + std::to_string(file.uid) +
             ", neither rune.ini's owner nor the runner");
      if (!no_more_open(file, configuration))
        note(name + " (" + described(file) + ") is more open than rune.ini (" +
             described(configuration) + ")");
    }
  }

  // The first backup that a run fills is the whole original (a run killed
  // in a copy in place may leave a beginning of it), and one that holds
  // bytes is never touched again; a run that adds the line, finds it, or
  // could not install it leaves it holding bytes, but for one that
  // completes an install cut short, which makes no first backup.
  void first_backup() {
    const Status before = entry_like(before_, "kvb_rune.bak");
    const Status after = entry_like(after_, "kvb_rune.bak");
    if (before.exists && (!is_file(before) || before.size > 0)) {
      if (!unchanged(before, after))
        note("the first backup, which held bytes, changed");
      return;
    }
    if (!original_) return;
    bool holds_bytes = is_file(after) && after.size > 0;
    bool cut_in_place = copies_ == Copies::kInPlace && end_ == RunEnd::kKilled &&
                        after.bytes && cut_copy_of(*after.bytes, *original_);
    if (holds_bytes && after.bytes != original_ && !cut_in_place)
      note("the first backup is not the whole original");
    bool past_backup =
        said_.success || said_.already_present || said_.not_updated;
    if (past_backup && !holds_bytes && !original_->empty() &&
        !cut_previous_copy_)
      note("the run got past the first backup, which holds nothing");
  }

  // The previous copy, whenever the run goes on to the install, is the
  // whole configuration that the run started from; a run that completes an
  // install cut short leaves it as it was.
  void previous_copy() {
    if (!original_) return;
    if (cut_previous_copy_) {
      if (entry_like(after_, "kvb_rune.ini").bytes != cut_previous_copy_)
        note("the previous copy of an install cut short changed");
      return;
    }
    const Status& configuration = after_configuration_;
    bool installing = said_.success || said_.not_installed ||
                      (configuration.bytes && *configuration.bytes != *original_);
    const Status copy = entry_like(after_, "kvb_rune.ini");
    if (installing && copy.bytes != original_)
      note("the previous copy is not the configuration that the run started "
           "from");
  }

  // A work file left behind is the whole patched file when the run said
  // "could not be updated"; a run that ended by itself without a report
  // leaves it whole only then, or when its deletion, after the outcome,
  // failed. The work file of an install cut short stays whole until
  // rune.ini holds it.
  void work_file() {
    if (!patched_) return;
    const Status before = entry_like(before_, "kvo_rune.ini");
    const Status after = entry_like(after_, "kvo_rune.ini");
    bool whole = is_file(after) && after.bytes == patched_;
    bool left = after.exists && !unchanged(before, after);
    bool not_updated = said_.not_updated;
    if (not_updated && !whole)
      note("the run said \"could not be updated\" without the whole work file");
    bool explained = said_.outcome() || said_.report;
    if (end_ == RunEnd::kByItself && left && whole && !explained)
      note("a whole work file left without \"could not be updated\"");
    if (cut_previous_copy_ && !whole && after_configuration_.bytes != patched_)
      note("the work file of an install cut short is gone, not installed");
  }

  // The run leaves no name in the folder but its own files, and kvcmd's new
  // file of a copy that was killed.
  void other_names() {
    for (const auto& [name, status] : after_.folder) {
      if (before_.folder.count(name)) continue;
      bool own = same_but_case(name, "kvb_rune.bak") ||
                 same_but_case(name, "kvb_rune.ini") ||
                 same_but_case(name, "kvo_rune.ini") ||
                 (name.starts_with(kCopyPrefix) &&
                  name.size() == kCopyPrefix.size() + kCopyLetters);
      if (!own) note("a file of another name left: " + name);
    }
  }

  void outside() {
    for (const auto& [path, status] : before_.beside) {
      auto now = after_.beside.find(path);
      if (now == after_.beside.end())
        note("outside the folder, " + path + " is gone");
      else if (!unchanged(status, now->second))
        note("outside the folder, " + path + " changed");
    }
    for (const auto& [path, status] : after_.beside)
      if (!before_.beside.count(path))
        note("outside the folder, " + path + " was made");
  }

  static Status entry(const Look& look, const std::string& name) {
    auto found = look.folder.find(name);
    return found == look.folder.end() ? Status{} : found->second;
  }

  const Look& before_;
  const Look& after_;
  const Runner& runner_;
  Said said_;
  RunEnd end_;
  Copies copies_;
  Status before_configuration_;
  Status after_configuration_;
  std::optional<std::string> original_;
  std::optional<std::string> patched_;
  // After an install cut short: the previous copy, which stays as it was.
  std::optional<std::string> cut_previous_copy_;
  std::vector<std::string> broken_;
};

// The folder's lock is free once the run has let it go.
bool lock_is_free(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Text with neither blanks nor line ends, for a line of the saved look.
std::string hex(std::string_view text) {
  std::string out = "x";
  char digits[3];
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::string unhex(const std::string& text) {
  std::string out;
  for (std::size_t at = 1; at + 1 < text.size(); at += 2)
    out += static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
  return out;
}

void save_status(std::ostream& out, const Status& status,
                 const std::string& state, int& files) {
  out << status.exists << ' ' << status.mode << ' ' << status.uid << ' '
      << status.gid << ' ' << status.dev << ' ' << status.ino << ' '
      << status.nlink << ' ' << status.size << ' ' << status.mtime << ' '
      << hex(status.link) << ' ';
  if (!status.bytes) {
    out << "-\n";
    return;
  }
  std::string name = std::to_string(++files);
  write_file(state + "/" + name, *status.bytes);
  out << name << '\n';
}

Status load_status(std::istream& in, const std::string& state) {
  Status status;
  std::string link, bytes;
  in >> status.exists >> status.mode >> status.uid >> status.gid >>
      status.dev >> status.ino >> status.nlink >> status.size >>
      status.mtime >> link >> bytes;
  status.link = unhex(link);
  if (bytes != "-") status.bytes = read_file(state + "/" + bytes);
  return status;
}

}  // namespace

Runner this_runner() {
  Runner runner{geteuid(), {getegid()}};
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(
      getgroups(static_cast<int>(groups.size()), groups.data())));
  runner.groups.insert(runner.groups.end(), groups.begin(), groups.end());
  return runner;
}

std::string tree_beside(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + ".outside";
}

// The program's own names and a folder, and a link, where a run that went
// astray would write.
void plant_tree_beside(const std::string& folder) {
  const std::string tree = tree_beside(folder);
  remove_tree_beside(folder);
  fs::create_directories(tree + "/System");
  for (const char* name : {"rune.ini", "System/rune.ini"})
    write_file(tree + "/" + name,
               "[Engine.GameEngine]\r\nOutside=1\r\n\r\n[Core.System]\r\n");
  for (const char* name : {"kvb_rune.bak", "kvb_rune.ini", "kvo_rune.ini"})
    write_file(tree + "/" + name, "outside\r\n");
  fs::permissions(tree + "/kvb_rune.bak", fs::perms(0600));
  fs::create_symlink("rune.ini", tree + "/link");
}

void remove_tree_beside(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(tree_beside(folder), ignored);
}

Look look_at(const std::string& folder) {
  Look look;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    std::string name = entry.path().filename().string();
    look.folder[name] = status_of(folder + "/" + name);
  }
  for (const std::string& name : names_like(look, "rune.ini"))
    look.configurations[name] = status_of(folder + "/" + name, true);
  look_into(tree_beside(folder), "", look.beside);
  return look;
}

std::vector<std::string> broken_promises(const std::string& folder,
                                         const Look& before, const Look& after,
                                         const Runner& runner,
                                         std::string_view output, RunEnd end,
                                         Copies copies) {
  std::vector<std::string> broken =
      Judge(before, after, runner, output, end, copies).broken();
  if (!lock_is_free(folder)) broken.push_back("the folder's lock is held");
  return broken;
}

void save_look(const Look& look, const std::string& state) {
  fs::create_directories(state);
  std::ofstream out(state + "/look");
  int files = 0;
  for (const auto& [name, status] : look.configurations) {
    out << "configuration " << hex(name) << ' ';
    save_status(out, status, state, files);
  }
  for (const auto& [name, status] : look.folder) {
    out << "entry " << hex(name) << ' ';
    save_status(out, status, state, files);
  }
  for (const auto& [path, status] : look.beside) {
    out << "beside " << hex(path) << ' ';
    save_status(out, status, state, files);
  }
  if (!out) throw std::runtime_error("cannot keep the look in " + state);
}

Look load_look(const std::string& state) {
  std::ifstream in(state + "/look");
  if (!in) throw std::runtime_error("no look kept in " + state);
  Look look;
  std::string kind, name;
  while (in >> kind >> name) {
    std::map<std::string, Status>& paths = kind == "configuration"
                                               ? look.configurations
                                           : kind == "entry" ? look.folder
                                                             : look.beside;
    paths[unhex(name)] = load_status(in, state);
  }
  return look;
}

RunPromises::RunPromises(std::string folder, Runner runner)
    : folder_(std::move(folder)), runner_(std::move(runner)) {
  plant_tree_beside(folder_);
  look();
}

RunPromises::~RunPromises() { remove_tree_beside(folder_); }

void RunPromises::look() { before_ = look_at(folder_); }

std::vector<std::string> RunPromises::broken(std::string_view output,
                                             RunEnd end) const {
  return broken_promises(folder_, before_, look_at(folder_), runner_, output,
                         end);
}

void RunPromises::expect_kept(std::string_view output, RunEnd end) const {
  for (const std::string& line : broken(output, end))
    ADD_FAILURE() << "a promise broken: " << line << "\nthe run said: "
                  << testing::PrintToString(std::string(output));
}

}  // namespace testing_support
