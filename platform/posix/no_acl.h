// Files that the program and kvcmd make, governed by their mode bits alone.
#pragma once

namespace platform::posix {

// Takes from the open file the access ACL that it inherited from its
// folder's default ACL, before its mode is set: a named entry there would
// let in whom the mode keeps out as soon as the mode opens the group bits,
// which are the ACL's mask. A file system without ACLs, or a file without
// one, is left as it is. 0, or the errno of the failure.
int drop_inherited_acl(int fd);

}  // namespace platform::posix
