#pragma once

#include <QStringList>

// The threads of this process besides the main one (and, on Windows, besides the ones the system
// itself had started before the tests began), with what names the system gives them.
QStringList otherThreads();
