/*
 * Ties the test users to their ids in the system's user database and runs programs under them.
 * account_of() does the lookup by name; the functions that turn ids into names, runner_of() and
 * the give_to() for a user build on it and pass on its exception. run_as() hands runuser the names
 * instead, with a ProgramCopy that lives until the run has ended.
 */
#include "tests/support/users.h"

#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/scratch_folder.h"

namespace testing_support {

namespace fs = std::filesystem;

bool running_as_root() { return geteuid() == 0; }

const char* name_of(TestUser user) {
  return user == TestUser::kTest ? "kv-test" : "kv-other";
}

Account account_of(TestUser user) {
  // The entry lies in storage that the next lookup may overwrite, so the ids are copied out at
  // once.
  const passwd* entry = getpwnam(name_of(user));
  if (!entry) {
    throw std::runtime_error(std::string("no test user ") + name_of(user) +
                             ": run scripts/test-user make (as root) once");
  }
  return {entry->pw_uid, entry->pw_gid};
}

std::string user_name(uid_t id) {
  // Root is answered without a lookup; for another id a missing test user throws rather than
  // giving the number.
  if (id == 0) return "root";
  for (TestUser user : {TestUser::kTest, TestUser::kOther})
    if (account_of(user).uid == id) return name_of(user);
  return std::to_string(id);
}

std::string group_name(gid_t id) {
  if (id == 0) return "root";
  for (TestUser user : {TestUser::kTest, TestUser::kOther})
    if (account_of(user).gid == id) return name_of(user);
  return std::to_string(id);
}

Runner runner_of(TestUser user, std::optional<TestUser> also_in_group_of) {
  Account account = account_of(user);
  Runner runner{account.uid, {account.gid}};
  if (also_in_group_of) runner.groups.push_back(account_of(*also_in_group_of).gid);
  return runner;
}

ProgramCopy::ProgramCopy(const std::string& program)
    : program_(folder_ / fs::path(program).filename()) {
  fs::permissions(folder_.path(), fs::perms(0755));
  fs::copy_file(program, program_);
  std::string kvcmd = folder_ / "kvcmd";
  // When the program is kvcmd itself its copy is already there, and copy_file throws on an
  // existing target.
  if (program_ != kvcmd) fs::copy_file(KVCMD_PATH, kvcmd);
}

ProgramRun run_as(TestUser user, const std::vector<std::string>& arguments,
                  const std::string& folder,
                  std::optional<TestUser> also_in_group_of) {
  ProgramCopy program(arguments[0]);
  std::vector<std::string> words = {"/usr/sbin/runuser", "-u", name_of(user),
                                    "-g", name_of(user)};
  if (also_in_group_of)
    words.insert(words.end(), {"-G", name_of(*also_in_group_of)});
  // The -- ends runuser's own options, so that those in arguments reach the program; the copy's
  // path takes the place of arguments[0].
  words.insert(words.end(), {"--", program.path()});
  words.insert(words.end(), arguments.begin() + 1, arguments.end());
  return run_program(words, folder);
}

void let_read_new_files(const std::string& folder, TestUser user) {
  // For kv-test this is u:kv-test:r; with -d it is inherited by new files and leaves those already
  // there as they are.
  std::string entry = std::string("u:") + name_of(user) + ":r";
  if (run_program({"/usr/bin/setfacl", "-d", "-m", entry, folder}, "/")
          .exit_code != 0)
    throw std::runtime_error("cannot set a default ACL on " + folder);
}

bool has_acl(const std::string& path) {
  // Size 0 asks only for the attribute's length; any failure, not just a missing attribute, gives
  // -1 and counts as no ACL.
  return lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

void give_to(const std::string& path, Account account) {
  if (lchown(path.c_str(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot give " + path + " away");
}

void give_to(const std::string& path, TestUser user) {
  give_to(path, account_of(user));
}

}  // namespace testing_support
