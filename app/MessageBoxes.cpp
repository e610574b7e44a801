#include "MessageBoxes.h"

void MessageBeep()
{
    CurrentUserInterface().Beep();
}

void InfoBox(const QString& text)
{
    CurrentUserInterface().MessageBox(BoxKind::Info, QStringLiteral("Information"), text);
}

void ErrorBox(const QString& text)
{
    CurrentUserInterface().MessageBox(BoxKind::Error, QStringLiteral("Error"), text);
}

void ErrorBoxWithAdvice(const QString& text, const QString& advice)
{
    CurrentUserInterface().MessageBoxWithAdvice(BoxKind::Error, QStringLiteral("Error"), text, advice);
}

int AskYesNo(const QString& text)
{
    return CurrentUserInterface().MessageBox(BoxKind::YesNo, QStringLiteral("Question"), text);
}

int AskYesNoCancel(const QString& text)
{
    return CurrentUserInterface().MessageBox(BoxKind::YesNoCancel, QStringLiteral("Question"), text);
}
