/*
 * Removes the access ACL as an extended attribute of the open file.
 */
#include "platform/posix/no_acl.h"

#include <sys/xattr.h>

#include <cerrno>

namespace platform::posix {

int drop_inherited_acl(int fd) {
  if (fremovexattr(fd, "system.posix_acl_access") == 0) return 0;
  // ENODATA means that the file has no such entry, ENOTSUP that its file system keeps none.
  return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
}

}  // namespace platform::posix
