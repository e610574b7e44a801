#pragma once

#include "UserInterface.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

// Stands in for the real boxes and dialogs: records every box and answers from scripts.
class RecordingUserInterface : public UserInterface
{
public:
    struct Box
    {
        BoxKind kind;
        QString caption;
        QString text;
        QString advice = {};
    };

    RecordingUserInterface();           // installs itself
    ~RecordingUserInterface() override; // restores the silent default

    int messageBox(BoxKind kind, const QString& caption, const QString& text) override;
    int messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                             const QString& advice) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                    const QString& value) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    void beep() override;

    // Texts of the boxes shown so far, in order.
    QStringList texts() const;
    QStringList texts(BoxKind kind) const;

    QList<Box> boxes;
    int beeps = 0;
    // Answers for the questions, used in order; when empty, `defaultAnswer` (IDNO/IDCANCEL
    // unless set).
    std::deque<int> answers;
    std::optional<int> defaultAnswer;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    QList<FileDialogRequest> fileRequests;
    struct Input
    {
        QString caption;
        QString prompt;
        QString value;
    };
    QList<Input> inputs;
    // Runs while a box is "open", e.g. to look at the state a handler left behind.
    std::function<void(const Box&)> onBox;
};
