#include "RecordingUserInterface.h"

RecordingUserInterface::RecordingUserInterface()
{
    SetUserInterface(this);
}

RecordingUserInterface::~RecordingUserInterface()
{
    if (&CurrentUserInterface() == this)
        SetUserInterface(nullptr);
}

int RecordingUserInterface::MessageBox(BoxKind kind, const QString& caption, const QString& text)
{
    return MessageBoxWithAdvice(kind, caption, text, QString());
}

int RecordingUserInterface::MessageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                                                 const QString& advice)
{
    const Box box{kind, caption, text, advice};
    boxes.append(box);
    if (onBox)
        onBox(box);
    if (kind == BoxKind::Info || kind == BoxKind::Error)
        return IDOK;
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    if (defaultAnswer)
        return *defaultAnswer;
    return kind == BoxKind::YesNo ? IDNO : IDCANCEL;
}

std::optional<QString> RecordingUserInterface::InputBox(const QString& caption, const QString& prompt,
                                                        const QString& value)
{
    inputs.append({caption, prompt, value});
    if (inputAnswers.empty())
        return std::nullopt;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

std::optional<QString> RecordingUserInterface::OpenFileName(const FileDialogRequest& request)
{
    fileRequests.append(request);
    if (fileAnswers.empty())
        return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<QString> RecordingUserInterface::SaveFileName(const FileDialogRequest& request)
{
    return OpenFileName(request);
}

void RecordingUserInterface::Beep()
{
    ++beeps;
}

QStringList RecordingUserInterface::Texts() const
{
    QStringList texts;
    for (const Box& box : boxes)
        texts.append(box.text);
    return texts;
}

QStringList RecordingUserInterface::Texts(BoxKind kind) const
{
    QStringList texts;
    for (const Box& box : boxes) {
        if (box.kind == kind)
            texts.append(box.text);
    }
    return texts;
}
