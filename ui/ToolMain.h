#pragma once

#include <functional>

class CalibrationWindow;
class MainWindow;

// The whole program: the command line, the application, the windows, the end on a signal.
// `shown` runs once the main window shows (the start-up benchmark and the run tests' driver
// act there); the program itself passes nothing.
using ToolShown = std::function<void(MainWindow&, CalibrationWindow&)>;
int runTool(int argc, char* argv[], const ToolShown& shown = {});
