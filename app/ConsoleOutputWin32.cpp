#include "ConsoleOutput.h"

#include <cstdio>

#include <windows.h>

namespace {

bool redirected(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void useStartingConsole()
{
    // Output redirected to a file or a pipe is written there as it is.
    const bool output = redirected(STD_OUTPUT_HANDLE);
    const bool errors = redirected(STD_ERROR_HANDLE);
    if ((output && errors) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!output)
        std::freopen("CONOUT$", "w", stdout);
    if (!errors)
        std::freopen("CONOUT$", "w", stderr);
}
