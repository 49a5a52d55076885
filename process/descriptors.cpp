// Claiming the standard descriptors.
#include "process/descriptors.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void claim_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open yields the lowest free descriptor, which is `fd` itself.
        const int claimed = open("/dev/null", O_RDONLY);
        if (claimed != fd && claimed >= 0)
            close(claimed);
    }
}
