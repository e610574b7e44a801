#pragma once

#include <QString>

constexpr int MaxPathText = 255;

// The executable's file name without its last extension, and its directory with a trailing
// separator. Every side file is named from them. The entry point makes one and hands it to the
// windows, which keep a reference to it.
struct ProgramPaths
{
    QString name;
    QString dir;
};

// Splits an absolute executable path into the program name and directory.
ProgramPaths SplitProgramPath(const QString& absolutePath);
