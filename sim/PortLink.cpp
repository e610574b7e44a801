/*
 * Both functions unlink an existing path only once isLink has found a symbolic link there.
 */
#include "PortLink.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isLink(const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow the link, so a dangling one counts too.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool placePortLink(const std::string& path, const std::string& target)
{
    if (isLink(path))
        ::unlink(path.c_str());
    return ::symlink(target.c_str(), path.c_str()) == 0;
}

void removePortLink(const std::string& path)
{
    if (isLink(path))
        ::unlink(path.c_str());
}
