/*
 * Hands out the Windows backend as a Dos that the caller owns.
 */
#include <memory>

#include "platform/dos.h"
#include "platform/win32/win32_dos.h"

namespace platform {

std::unique_ptr<Dos> make_dos(std::string folder) {
  return std::make_unique<win32::Win32Dos>(std::move(folder));
}

}  // namespace platform
