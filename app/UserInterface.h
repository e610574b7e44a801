#pragma once

#include "SerialPortList.h"

#include <QString>
#include <QStringList>
#include <optional>

// Button identifiers returned by the message boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class BoxKind { Info, Error, YesNo, YesNoCancel };

struct FileDialogRequest
{
    QString title;
    QStringList filters; // each shown and used as its own pattern, e.g. "*.sav"
    QString defaultSuffix;
    QString directory;
    QString fileName; // proposed name
    bool mustExist = false;
    bool confirmOverwrite = false;
};

// Everything modal that asks the technician something goes through here, so that the
// windows show real boxes and the tests script the answers and read the texts.
class UserInterface
{
public:
    virtual ~UserInterface() = default;
    virtual int messageBox(BoxKind kind, const QString& caption, const QString& text) = 0;
    // A box with a second, smaller text under the message: what the user can do about it. Without
    // a place for it, the message alone is shown.
    virtual int messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                                     const QString& advice)
    {
        Q_UNUSED(advice);
        return messageBox(kind, caption, text);
    }
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                            const QString& value) = 0;
    virtual std::optional<QString> openFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogRequest& request) = 0;
    virtual void beep() = 0;
    // "Select port": the path chosen from the ports found or typed, or none when cancelled.
    virtual std::optional<QString> choosePort(const QList<SerialPortEntry>& ports, const QString& current)
    {
        Q_UNUSED(ports);
        Q_UNUSED(current);
        return std::nullopt;
    }
};

// The installed interface; a silent one that answers "No"/"Cancel" until the program or a
// test installs its own. Not owned.
UserInterface& currentUserInterface();
void setUserInterface(UserInterface* userInterface);
