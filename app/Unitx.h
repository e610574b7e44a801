#pragma once

#include "UserInterface.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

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

// Appends Text to FileName, creating the file when it is missing. Failures are silent
// apart from a beep on a failed write or close.
void AppendToFile(const QByteArray& text, const QString& fileName);
// Deletes FileName and starts it afresh with Text; when the delete fails nothing is written.
void WriteNewFile(const QByteArray& text, const QString& fileName);

// Eight characters '0'/'1', bit 7 first.
QString ByteToBits(uint8_t b);

// Waits at least ms milliseconds in 100 ms passes, handling window events in between.
void Delay(int ms);

void MessageBeep();
void InfoBox(const QString& text);
void ErrorBox(const QString& text);
int AskYesNo(const QString& text);
int AskYesNoCancel(const QString& text);
