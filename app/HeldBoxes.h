#pragma once

#include "UserInterface.h"

#include <QList>

#include <functional>

// While an instrument's output may be live, nobody is made to answer anything: installed over the
// current user interface until stopHolding(), it first has the output switched off whenever a box
// is asked for. A message is then held until showHeld() (after the output is off and the run has
// ended); a question or a file dialog opens only after the switch-off.
class HeldBoxes : public UserInterface
{
public:
    // switchOffNow gets the text of the box that asked for it.
    HeldBoxes(std::function<bool()> outputMayBeLive, std::function<void(const QString& text)> switchOffNow);
    // What was held and not shown yet is shown now.
    ~HeldBoxes() override;

    // The previous user interface is back; what was held waits for showHeld().
    void stopHolding();
    void showHeld();
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;

    int messageBox(BoxKind kind, const QString& caption, const QString& text) override;
    int messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                             const QString& advice) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& value) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    void beep() override { inner.beep(); }
    std::optional<QString> choosePort(const QList<SerialPortEntry>& ports, const QString& current) override;

private:
    struct Held
    {
        BoxKind kind;
        QString caption;
        QString text;
        QString advice;
    };
    // Switches the output off when it may be live; true when the box must wait until the end.
    bool holdBack(const QString& text);

    UserInterface& inner;
    std::function<bool()> outputMayBeLive;
    std::function<void(const QString&)> switchOffNow;
    QList<Held> held;
    bool running = true;
};
