#include "RealBoxes.h"

#include <QDialog>

#include "QtUserInterface.h"
#include "UserInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <utility>

namespace {
constexpr int PollMs = 20;
constexpr char HandledProperty[] = "handledByRealBoxes";
} // namespace

RealBoxes::RealBoxes() : real(new QtUserInterface), previous(&currentUserInterface())
{
    setUserInterface(real);
    poller.setInterval(PollMs);
    connect(&poller, &QTimer::timeout, this, &RealBoxes::poll);
    poller.start();
}

RealBoxes::~RealBoxes()
{
    poller.stop();
    setUserInterface(previous);
    delete real;
}

void RealBoxes::press(QMessageBox* box)
{
    QAbstractButton* button = nullptr;
    if (!answers.empty()) {
        button = box->button(answers.front());
        answers.pop_front();
    }
    if (!button)
        button = box->escapeButton();
    if (!button)
        button = box->button(QMessageBox::Ok);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_Escape);
}

void RealBoxes::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that blocks no window (the run's, which either window may close meanwhile) is met
    // as the technician meets it: once, when it shows.
    if (!modal) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window) && window->isVisible() && !window->property(HandledProperty).toBool()) {
                modal = window;
                break;
            }
        }
    }
    // A box under a nested one becomes the active one again once that closes: seen already.
    if (!modal || modal->property(HandledProperty).toBool() || !modal->isVisible())
        return;
    modal->setProperty(HandledProperty, true);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        const Seen item{box->windowTitle(), box->text(), box->informativeText()};
        seen.append(item);
        if (whileOpen) {
            // Run from a timer of its own: this poller does not fire again until its handler
            // returns, and what runs here may open boxes that must be answered meanwhile.
            auto action = std::exchange(whileOpen, nullptr);
            QTimer::singleShot(0, this, [this, action, item, open = QPointer<QMessageBox>(box)] {
                action(item);
                if (open)
                    press(open);
            });
            return;
        }
        press(box);
    } else {
        ++dialogsSeen;
        if (!dialogActions.empty()) {
            DialogAction action = std::move(dialogActions.front());
            dialogActions.pop_front();
            action(modal);
        } else {
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    }
}

bool RealBoxes::waitForBoxes(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (seen.size() >= count && !QApplication::activeModalWidget()) {
            // Let anything the last box's closing posted run too.
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (seen.size() >= count && !QApplication::activeModalWidget())
                return true;
        }
        QTest::qWait(PollMs);
    }
    return false;
}

void RealBoxes::settle(int ms)
{
    QTest::qWait(ms);
}

QStringList RealBoxes::texts() const
{
    QStringList texts;
    for (const Seen& item : seen)
        texts << item.text;
    return texts;
}

RealBoxes::DialogAction RealBoxes::typeAndAccept(const QString& text)
{
    return [text](QWidget* dialog) {
        // A file dialog's name box; an input box has only the one line edit.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            edit = dialog->findChild<QLineEdit*>();
        if (!edit) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        edit->setFocus();
        if (qobject_cast<QFileDialog*>(dialog)) {
            // Typed path by path a completer pops up and takes the Return.
            edit->setText(text);
        } else {
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
}
