#pragma once

#include "UserInterface.h"

#include <QString>

// The tool's message boxes and beep, through the current user interface.
void messageBeep();
void infoBox(const QString& text);
void errorBox(const QString& text);
// The error box with what the user can do about it under the message.
void errorBoxWithAdvice(const QString& text, const QString& advice);
int askYesNo(const QString& text);
int askYesNoCancel(const QString& text);
