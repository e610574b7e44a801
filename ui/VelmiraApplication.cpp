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
    setUserInterface(realBoxes.get());
    setWindowIcon(toolIcon());
}

VelmiraApplication::~VelmiraApplication()
{
    if (&currentUserInterface() == realBoxes.get())
        setUserInterface(nullptr);
}

bool VelmiraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Whatever was being handled is half-way; the box opens once it is over.
        reportExceptionLater(error);
        return true;
    }
}
