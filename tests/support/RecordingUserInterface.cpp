/*
 * Installs itself as the current user interface, so boxes and dialogs raised by the code under
 * test are recorded and answered at once instead of waiting for a user. A request is first stored,
 * then answered from a queue the test fills; an empty queue means the set default for a question,
 * or else a refusal.
 */
#include "RecordingUserInterface.h"

RecordingUserInterface::RecordingUserInterface()
{
    setUserInterface(this);
}

RecordingUserInterface::~RecordingUserInterface()
{
    // Another interface may have been installed since; it must survive this one's end.
    if (&currentUserInterface() == this)
        setUserInterface(nullptr);
}

int RecordingUserInterface::messageBox(BoxKind kind, const QString& caption, const QString& text)
{
    return messageBoxWithAdvice(kind, caption, text, QString());
}

int RecordingUserInterface::messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                                                 const QString& advice)
{
    const Box box{kind, caption, text, advice};
    boxes.append(box);
    // Runs before the answer is chosen, so the callback can still queue one.
    if (onBox)
        onBox(box);
    // Notices use up no scripted answer: a queued IDYES waits for the next question.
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

namespace {

// The answer's text is taken out before the entry goes: copying the whole optional made GCC 12
// warn of a string that might be used unset.
std::optional<QString> takeFirst(std::deque<std::optional<QString>>& answers)
{
    const bool given = answers.front().has_value();
    const QString text = given ? *answers.front() : QString();
    answers.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> RecordingUserInterface::inputBox(const QString& caption, const QString& prompt,
                                                        const QString& value)
{
    inputs.append({caption, prompt, value});
    // Reads as a cancelled dialog. takeFirst() calls front() at once and needs a queue that is not
    // empty.
    if (inputAnswers.empty())
        return std::nullopt;
    return takeFirst(inputAnswers);
}

std::optional<QString> RecordingUserInterface::openFileName(const FileDialogRequest& request)
{
    fileRequests.append(request);
    if (fileAnswers.empty())
        return std::nullopt;
    return takeFirst(fileAnswers);
}

std::optional<QString> RecordingUserInterface::saveFileName(const FileDialogRequest& request)
{
    // Open and save requests share one record and one answer queue, so answers are queued in the
    // order both kinds appear.
    return openFileName(request);
}

void RecordingUserInterface::beep()
{
    ++beeps;
}

QStringList RecordingUserInterface::texts() const
{
    QStringList texts;
    for (const Box& box : boxes)
        texts.append(box.text);
    return texts;
}

QStringList RecordingUserInterface::texts(BoxKind kind) const
{
    QStringList texts;
    for (const Box& box : boxes) {
        if (box.kind == kind)
            texts.append(box.text);
    }
    return texts;
}
