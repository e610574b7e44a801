#pragma once

#include <QApplication>

// Catches any error that a handler let through before it can unwind into the event loop,
// and shows it in the top-level error box.
class VelmiraApplication : public QApplication
{
public:
    VelmiraApplication(int& argc, char** argv);
    ~VelmiraApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
