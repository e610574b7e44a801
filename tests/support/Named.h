#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

// A window's control found by its object name, as a user finds it by its place. A control that
// is missing or of another type ends the test program at once with its name.
template <typename Control> Control* named(const QObject& window, const char* name)
{
    Control* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (!control) {
        ADD_FAILURE() << "no control named " << name;
        std::abort();
    }
    return control;
}
