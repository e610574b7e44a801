#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QtUserInterface;
class UserInterface;
class QWidget;

// Drives the real modal boxes and dialogs from inside their own event loops, as a technician
// would: each box that opens is recorded (title and text) and answered with a real key or
// click. Installs the real boxes for as long as it lives.
class RealBoxes : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString title;
        QString text;
        QString advice = {}; // the box's smaller second text
    };
    // What to do with the next modal window: press a message box button, or act on any other
    // dialog (an input box, a file dialog) with real key events.
    using DialogAction = std::function<void(QWidget* dialog)>;

    RealBoxes();
    ~RealBoxes() override;

    // Answers for the coming message boxes, in order; a box without one gets its escape button
    // (OK on an information or error box).
    void answer(QMessageBox::StandardButton button) { answers.push_back(button); }
    // Actions for the coming dialogs that are not message boxes, in order; without one the
    // dialog is cancelled with Escape.
    void onDialog(DialogAction action) { dialogActions.push_back(std::move(action)); }
    // Runs once, while the next box is open and before it is answered (e.g. to act on the
    // windows behind it).
    std::function<void(const Seen&)> whileOpen;

    // Handles events until `count` boxes in all have been seen and closed and no modal window is
    // left, or the time is up. False on time-out.
    bool waitForBoxes(int count, int timeoutMs = 10000);
    // Handles events for a while, answering whatever opens.
    void settle(int ms = 100);

    QList<Seen> seen;
    int dialogsSeen = 0;

    QStringList texts() const;

    // Types text into the dialog's focused line edit and presses Enter.
    static DialogAction typeAndAccept(const QString& text);

private:
    void poll();
    void press(QMessageBox* box);

    QtUserInterface* real;
    UserInterface* previous;
    QTimer poller;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<DialogAction> dialogActions;
};
