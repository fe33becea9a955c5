// The users of the tests that scripts/test-user makes: kv-test, and kv-other,
// the co-user of a shared folder who tries to turn a run against its owner.
// Only the tests look users up by name; the programs never do.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"

namespace testing_support {

enum class TestUser { kTest, kOther };

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

bool running_as_root();

// "kv-test" or "kv-other".
const char* name_of(TestUser user);

// The user's uid and its own group; throws when the user is missing.
Account account_of(TestUser user);

// "root", "kv-test" or "kv-other" for the ids of root and the test users
// and their own groups; the number for any other.
std::string user_name(uid_t id);
std::string group_name(gid_t id);

// The user as a runner of the program, when asked also in the group of
// another, as run_as runs it.
Runner runner_of(TestUser user,
                 std::optional<TestUser> also_in_group_of = std::nullopt);

// A copy of a program of the build, with kvcmd beside it, in a folder open
// to all, for a user who may not get into the build (a checkout in root's
// home). It goes with the object.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program);
  const std::string& path() const { return program_; }

 private:
  ScratchFolder folder_;
  std::string program_;
};

// Runs the program as run_program does, as that user (only root may),
// when asked also in the group of another, from a ProgramCopy.
ProgramRun run_as(TestUser user, const std::vector<std::string>& arguments,
                  const std::string& folder,
                  std::optional<TestUser> also_in_group_of = std::nullopt);

// Lets the user read every file made in the folder from now on, through an
// entry of the folder's default ACL; throws when that fails.
void let_read_new_files(const std::string& folder, TestUser user);

// Whether the file (not what a link points to) carries an access ACL, with
// entries beyond its mode bits.
bool has_acl(const std::string& path);

// Gives the file, or the link itself rather than what it points to, to the
// account; throws when that fails.
void give_to(const std::string& path, Account account);
void give_to(const std::string& path, TestUser user);

}  // namespace testing_support
