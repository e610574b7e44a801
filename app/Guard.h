#pragma once

#include <exception>
#include <utility>

// The application's top-level error report: the error's message in an error box; the
// program goes on.
void reportException(const std::exception& error);
// The same report, shown once the running event has been handled: for errors raised while a
// widget is inside one of its own operations (an editor closing, the current cell moving, a
// resize, a box set by code). A modal box opened there would run its event loop under the
// half-done widget, which can then be deleted underneath it.
// One event, at most one box: the first error of an event is shown and any later one of the
// same event left out, as the failure ends the operation together with whatever called it. An
// error whose text an open box already shows is left out too.
void reportExceptionLater(const std::exception& error);

// Runs one window handler. An error raised inside ends that handler (and only it, also when
// it ran inside another handler's wait) and is reported as above. True when it ran through.
template <typename Handler> bool guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& error) {
        reportException(error);
        return false;
    }
}

// Runs a handler that a widget calls from inside its own operation; its error is reported
// after that operation has returned.
template <typename Handler> bool guardedInsideWidget(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& error) {
        reportExceptionLater(error);
        return false;
    }
}
