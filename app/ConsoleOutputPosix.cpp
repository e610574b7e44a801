#include "ConsoleOutput.h"

void useStartingConsole()
{
    // A program here inherits its terminal or the redirection with its standard output: nothing to do.
}
