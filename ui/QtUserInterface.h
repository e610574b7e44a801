#pragma once

#include "UserInterface.h"

// The real boxes and dialogs: application-modal and kept on top.
class QtUserInterface : public UserInterface
{
public:
    int MessageBox(BoxKind kind, const QString& caption, const QString& text) override;
    std::optional<QString> ChoosePort(const QList<SerialPortEntry>& ports, const QString& current) override;
    int MessageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                             const QString& advice) override;
    std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                    const QString& value) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    void Beep() override;
};
