// Linked with --wrap=close into a test program: every close of the tool's
// own code fails with EIO, as a close can on a file whose data never
// reached the disk.
#include <cerrno>

extern "C" int __wrap_close(int)
{
    errno = EIO;
    return -1;
}
