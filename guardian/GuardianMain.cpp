// velmira-guardian: started by velmira before a calibration run drives the reference source, it
// switches the source's output off when the tool ends or stalls with the output possibly live.
#include "GuardianOrders.h"
#include "GuardianWatch.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    detachFromTheTool();
    const std::vector<std::string> arguments = guardianCommandLine(argc, argv);
    std::string error;
    const std::optional<GuardianOrders> orders = parseGuardianArguments(arguments, error);
    if (!orders) {
        std::fprintf(stderr,
                     "velmira-guardian: %s\n(started by velmira for a calibration run, not by hand)\n",
                     error.c_str());
        return 2;
    }
    return watchOverOutput(*orders);
}
