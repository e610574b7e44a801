#pragma once

#include <exception>
#include <utility>

// The application's top-level error report: the error's message in an error box; the
// program goes on.
void ReportException(const std::exception& error);

// Runs one window handler. An error raised inside ends that handler (and only it, also when
// it ran inside another handler's wait) and is reported as above.
template <typename Handler> void Guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ReportException(error);
    }
}
