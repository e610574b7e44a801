/*
 * Declares the Qt implementation of the UserInterface calls; it has no data members of its own, so
 * what the user answered reaches the caller only through the return value.
 */
#pragma once

#include "UserInterface.h"

// The real boxes and dialogs: application-modal and kept on top.
class QtUserInterface : public UserInterface
{
public:
    int messageBox(BoxKind kind, const QString& caption, const QString& text) override;
    std::optional<QString> choosePort(const QList<SerialPortEntry>& ports, const QString& current) override;
    int messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                             const QString& advice) override;
    // nullopt means cancelled; accepted empty text comes back as an empty string.
    std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                    const QString& value) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    void beep() override;
};
