// Windows ends a session by asking every top-level window first (WM_QUERYENDSESSION) and telling it
// then (WM_ENDSESSION); a program may be ended as soon as that message returns. The tool's watch
// takes the end into the event loop before it returns.
#include "TerminationSignals.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct Watch
{
    TerminationSignals termination;
    QStringList requests;
    HWND window = nullptr;

    Watch()
    {
        QObject::connect(&termination, &TerminationSignals::endRequested,
                         [this](const QString& name) { requests << name; });
        window = ::FindWindowW(L"VelmiraSessionEndWatch", nullptr);
    }
};

} // namespace

TEST(SessionEnd, TheEndOfTheSessionIsTakenBeforeTheMessageReturns)
{
    Watch watch;
    ASSERT_NE(watch.window, nullptr);
    // Nothing waits for an answer: the end is allowed at once.
    EXPECT_EQ(::SendMessageW(watch.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(watch.requests.isEmpty());
    // Another program refused the end: the session goes on, and so does the tool.
    ::SendMessageW(watch.window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(watch.requests.isEmpty());
    ::SendMessageW(watch.window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(watch.requests, QStringList{QStringLiteral("WM_ENDSESSION")});
}

TEST(SessionEnd, EachWatchHasAWindowOfItsOwn)
{
    {
        Watch first;
        ASSERT_NE(first.window, nullptr);
    }
    EXPECT_EQ(::FindWindowW(L"VelmiraSessionEndWatch", nullptr), nullptr);
    Watch second;
    ASSERT_NE(second.window, nullptr);
    ::SendMessageW(second.window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    EXPECT_EQ(second.requests, QStringList{QStringLiteral("WM_ENDSESSION")});
}
