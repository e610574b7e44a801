#include "VelmiraApplication.h"

#include "Guard.h"
#include "QtUserInterface.h"
#include "ToolIcon.h"

#include <memory>

namespace {
std::unique_ptr<QtUserInterface> realBoxes;
}

VelmiraApplication::VelmiraApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    if (!realBoxes)
        realBoxes = std::make_unique<QtUserInterface>();
    // Tests install their own scripted interface after this.
    SetUserInterface(realBoxes.get());
    setWindowIcon(toolIcon());
}

VelmiraApplication::~VelmiraApplication()
{
    if (&CurrentUserInterface() == realBoxes.get())
        SetUserInterface(nullptr);
}

bool VelmiraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Whatever was being handled is half-way; the box opens once it is over.
        ReportExceptionLater(error);
        return true;
    }
}
