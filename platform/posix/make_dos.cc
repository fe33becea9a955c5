/*
 * Builds the POSIX services behind the Dos interface; the caller owns the result.
 */
#include <memory>

#include "platform/dos.h"
#include "platform/posix/posix_dos.h"

namespace platform {

std::unique_ptr<Dos> make_dos(std::string folder) {
  return std::make_unique<posix::PosixDos>(std::move(folder));
}

}  // namespace platform
