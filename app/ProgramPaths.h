#pragma once

#include <QString>

// The executable's file name without its last extension, and its directory with a
// trailing separator. Every side file is named from them.
extern QString ProgramName;
extern QString ProgramDir;

constexpr int MaxPathText = 255;

struct ProgramPaths
{
    QString name;
    QString dir;
};

// Splits an absolute executable path into the program name and directory.
ProgramPaths SplitProgramPath(const QString& absolutePath);
// Sets ProgramName and ProgramDir from the running executable (or the given path).
void InitProgramPaths(const QString& executablePath);
