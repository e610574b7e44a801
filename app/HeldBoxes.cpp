/*
 * Sits in front of the user interface that was current and sorts the boxes asked for while it is
 * running. Each request except a beep passes holdBack(), which has a live output switched off
 * first; Info and Error boxes then join a list, while questions and dialogs go on to the inner
 * interface for a real answer. stopHolding() ends the sorting, and showHeld() replays the list in
 * the order it was filled.
 */
#include "HeldBoxes.h"

#include <utility>

HeldBoxes::HeldBoxes(std::function<bool()> outputMayBeLive, std::function<void(const QString&)> switchOffNow)
    : inner(currentUserInterface()), outputMayBeLive(std::move(outputMayBeLive)),
      switchOffNow(std::move(switchOffNow))
{
    setUserInterface(this);
}

HeldBoxes::~HeldBoxes()
{
    stopHolding();
    showHeld();
}

void HeldBoxes::stopHolding()
{
    if (!running)
        return;
    running = false;
    // An interface installed over this one in the meantime stays in place.
    if (&currentUserInterface() == this)
        setUserInterface(&inner);
}

void HeldBoxes::showHeld()
{
    // Emptied before the first box opens, so a call made while a box waits cannot show the same
    // messages twice.
    const QList<Held> boxes = std::exchange(held, {});
    for (const Held& box : boxes) {
        if (box.advice.isEmpty())
            inner.messageBox(box.kind, box.caption, box.text);
        else
            inner.messageBoxWithAdvice(box.kind, box.caption, box.text, box.advice);
    }
}

bool HeldBoxes::holdBack(const QString& text)
{
    if (!running)
        return false;
    if (outputMayBeLive())
        switchOffNow(text);
    // With the output already off the box is held all the same.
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
        if (holdBack(text)) {
            // The caller goes on at once as if OK had been pressed, before anyone has seen the
            // text.
            held.append({kind, caption, text, advice});
            return IDOK;
        }
    } else {
        holdBack(text);
    }
    return advice.isEmpty() ? inner.messageBox(kind, caption, text)
                            : inner.messageBoxWithAdvice(kind, caption, text, advice);
}

std::optional<QString> HeldBoxes::inputBox(const QString& caption, const QString& prompt, const QString& value)
{
    holdBack(prompt);
    return inner.inputBox(caption, prompt, value);
}

std::optional<QString> HeldBoxes::openFileName(const FileDialogRequest& request)
{
    holdBack(request.title);
    return inner.openFileName(request);
}

std::optional<QString> HeldBoxes::saveFileName(const FileDialogRequest& request)
{
    holdBack(request.title);
    return inner.saveFileName(request);
}

std::optional<QString> HeldBoxes::choosePort(const QList<SerialPortEntry>& ports, const QString& current)
{
    holdBack(QStringLiteral("Select port"));
    return inner.choosePort(ports, current);
}
