#pragma once

#include "UserInterface.h"

#include <QString>

// The tool's message boxes and beep, through the current user interface.
void MessageBeep();
void InfoBox(const QString& text);
void ErrorBox(const QString& text);
int AskYesNo(const QString& text);
int AskYesNoCancel(const QString& text);
