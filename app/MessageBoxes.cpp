/*
 * Thin wrappers that look up the current user interface at each call, so a box asked for while a
 * HeldBoxes is installed goes through it.
 */
#include "MessageBoxes.h"

void messageBeep()
{
    currentUserInterface().beep();
}

void infoBox(const QString& text)
{
    currentUserInterface().messageBox(BoxKind::Info, QStringLiteral("Information"), text);
}

void errorBox(const QString& text)
{
    currentUserInterface().messageBox(BoxKind::Error, QStringLiteral("Error"), text);
}

void errorBoxWithAdvice(const QString& text, const QString& advice)
{
    currentUserInterface().messageBoxWithAdvice(BoxKind::Error, QStringLiteral("Error"), text, advice);
}

// The answer is the interface's own button code, passed on unchanged.
int askYesNo(const QString& text)
{
    return currentUserInterface().messageBox(BoxKind::YesNo, QStringLiteral("Question"), text);
}

int askYesNoCancel(const QString& text)
{
    return currentUserInterface().messageBox(BoxKind::YesNoCancel, QStringLiteral("Question"), text);
}
