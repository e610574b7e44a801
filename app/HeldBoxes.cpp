#include "HeldBoxes.h"

HeldBoxes::HeldBoxes(std::function<bool()> outputMayBeLive, std::function<void()> switchOffNow)
    : inner(currentUserInterface()), outputMayBeLive(std::move(outputMayBeLive)),
      switchOffNow(std::move(switchOffNow))
{
    setUserInterface(this);
}

HeldBoxes::~HeldBoxes()
{
    running = false;
    setUserInterface(&inner);
    for (const Held& box : held) {
        if (box.advice.isEmpty())
            inner.messageBox(box.kind, box.caption, box.text);
        else
            inner.messageBoxWithAdvice(box.kind, box.caption, box.text, box.advice);
    }
}

bool HeldBoxes::holdBack()
{
    if (!running)
        return false;
    if (outputMayBeLive())
        switchOffNow();
    return true;
}

int HeldBoxes::messageBox(BoxKind kind, const QString& caption, const QString& text)
{
    return messageBoxWithAdvice(kind, caption, text, QString());
}

int HeldBoxes::messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                                    const QString& advice)
{
    if (kind == BoxKind::Info || kind == BoxKind::Error) {
        if (holdBack()) {
            held.append({kind, caption, text, advice});
            return IDOK;
        }
    } else {
        holdBack();
    }
    return advice.isEmpty() ? inner.messageBox(kind, caption, text)
                            : inner.messageBoxWithAdvice(kind, caption, text, advice);
}

std::optional<QString> HeldBoxes::inputBox(const QString& caption, const QString& prompt, const QString& value)
{
    holdBack();
    return inner.inputBox(caption, prompt, value);
}

std::optional<QString> HeldBoxes::openFileName(const FileDialogRequest& request)
{
    holdBack();
    return inner.openFileName(request);
}

std::optional<QString> HeldBoxes::saveFileName(const FileDialogRequest& request)
{
    holdBack();
    return inner.saveFileName(request);
}

std::optional<QString> HeldBoxes::choosePort(const QList<SerialPortEntry>& ports, const QString& current)
{
    holdBack();
    return inner.choosePort(ports, current);
}
