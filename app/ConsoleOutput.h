#pragma once

// The command line's answers (--help, --version, --list-ports) reach the console the program was
// started from. A program of the windows on Windows has no console of its own: it writes to the
// console of the command prompt that started it, unless its output was redirected.
void useStartingConsole();
