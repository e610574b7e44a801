#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

#include <windows.h>

// Windows ends a program from outside through its windows (WM_QUERYENDSESSION, then WM_ENDSESSION
// at logoff and shutdown) and, for a program with a console, through the console's events. Either
// way the program may be ended as soon as the message or the event's handler returns, so the end
// runs to completion before they return: the source is off and the data kept by then.

namespace {

constexpr wchar_t WatchClass[] = L"VelmiraSessionEndWatch";
// The system ends a console process about 5 s after a close, logoff or shutdown event.
constexpr DWORD ConsoleEndGraceMs = 4500;

TerminationSignals* current = nullptr;
std::atomic<bool> ending{false};
HANDLE endDone = nullptr;

// Runs on the main thread; a second request while ending ends the process at once.
void requestEnd(TerminationSignals* watch, const QString& name)
{
    if (ending.exchange(true)) {
        ::TerminateProcess(::GetCurrentProcess(), 1);
        return;
    }
    emit watch->endRequested(name);
    if (endDone)
        ::SetEvent(endDone);
}

LRESULT CALLBACK watchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        // Nothing here waits for an answer: the end itself switches off and keeps the data.
        return TRUE;
    case WM_ENDSESSION:
        if (wParam && current)
            requestEnd(current, QStringLiteral("WM_ENDSESSION"));
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

const wchar_t* consoleEventName(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return L"CTRL_C_EVENT";
    case CTRL_BREAK_EVENT:
        return L"CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT:
        return L"CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT:
        return L"CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT:
        return L"CTRL_SHUTDOWN_EVENT";
    default:
        return nullptr;
    }
}

// Runs on a thread of the system's: the end is taken into the event loop and waited for.
BOOL WINAPI takeConsoleEvent(DWORD event)
{
    const wchar_t* name = consoleEventName(event);
    TerminationSignals* watch = current;
    if (!name || !watch)
        return FALSE;
    if (ending.load()) {
        ::TerminateProcess(::GetCurrentProcess(), 1);
        return TRUE;
    }
    const QString text = QString::fromWCharArray(name);
    QMetaObject::invokeMethod(
        watch, [watch, text] { requestEnd(watch, text); }, Qt::QueuedConnection);
    if (endDone)
        ::WaitForSingleObject(endDone, ConsoleEndGraceMs);
    return TRUE;
}

} // namespace

struct TerminationSignals::Watch
{
    HWND window = nullptr;
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), watch(std::make_unique<Watch>())
{
    current = this;
    ending = false;
    endDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = watchWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WatchClass;
    ::RegisterClassW(&windowClass);
    // A top-level window that is never shown: a message-only window would not be told of the
    // session's end, and Qt's own windows may not exist (the offscreen platform has none).
    watch->window = ::CreateWindowExW(0, WatchClass, L"velmira", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      instance, nullptr);
    ::SetConsoleCtrlHandler(takeConsoleEvent, TRUE);
}

QString TerminationSignals::helpText()
{
    return QStringLiteral(
        "Logging off or shutting Windows down (and Ctrl+C in a console) ends it without a\n"
        "question, a run switched off and unsaved calibration data kept in the recovery copy.\n");
}

TerminationSignals::~TerminationSignals()
{
    ::SetConsoleCtrlHandler(takeConsoleEvent, FALSE);
    if (watch->window)
        ::DestroyWindow(watch->window);
    ::UnregisterClassW(WatchClass, ::GetModuleHandleW(nullptr));
    current = nullptr;
    ending = false;
    if (endDone) {
        ::CloseHandle(endDone);
        endDone = nullptr;
    }
}
