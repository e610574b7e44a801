// On the build machines /dev/ttyS0 is the system console, and the tool's default port maps to
// it. Every test executable is linked with open() wrapped by this check, so a test that forgets
// to point the port at the virtual device fails instead of reconfiguring the console.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

extern "C" int __real_open(const char* path, int flags, ...);

namespace {

bool isSerialHardwareNode(const char* path)
{
    char resolved[PATH_MAX];
    const char* name = realpath(path, resolved) ? resolved : path;
    return std::strncmp(name, "/dev/ttyS", 9) == 0;
}

} // namespace

extern "C" int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (path && isSerialHardwareNode(path)) {
        ADD_FAILURE() << "a test tried to open the serial hardware node " << path;
        errno = EACCES;
        return -1;
    }
    return __real_open(path, flags, mode);
}
