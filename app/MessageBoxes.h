#pragma once

#include "UserInterface.h"

#include <QString>

// The tool's message boxes and beep, through the current user interface.
void MessageBeep();
void InfoBox(const QString& text);
void ErrorBox(const QString& text);
// The error box with what the user can do about it under the message.
void ErrorBoxWithAdvice(const QString& text, const QString& advice);
int AskYesNo(const QString& text);
int AskYesNoCancel(const QString& text);
