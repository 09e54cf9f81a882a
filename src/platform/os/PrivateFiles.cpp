/*
 * Adds the others' bits to the process's umask: 0022 becomes 0027.
 */
#include "platform/os/PrivateFiles.h"

#include <sys/stat.h>

namespace platform {

void restrictNewFilesToOwnerAndGroup()
{
    const mode_t current = ::umask(0);
    ::umask(current | S_IRWXO);
}

} // namespace platform
