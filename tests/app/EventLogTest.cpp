#include "EventLog.h"

#include <gtest/gtest.h>

namespace {

class EventLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theEventLog().clear();
        theEventLog().setEnabled(true);
        theEventLog().setLineLimit(100);
    }
    void TearDown() override { SetUp(); }
    static void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            addLog(QString::number(i));
    }
    static const QStringList& lines() { return theEventLog().lines(); }
};

} // namespace

TEST_F(EventLogFixture, KeepsLogLinesPlusOne)
{
    fill(100);
    addLog(QStringLiteral("101st"));
    EXPECT_EQ(lines().size(), 101);
    EXPECT_EQ(lines().last(), QStringLiteral("0"));
    addLog(QStringLiteral("102nd"));
    EXPECT_EQ(lines().size(), 101);
    EXPECT_EQ(lines().first(), QStringLiteral("102nd"));
    EXPECT_EQ(lines().last(), QStringLiteral("1"));
}

TEST_F(EventLogFixture, ZeroAndNegativeKeepOnlyTheNewest)
{
    for (int limit : {0, -5}) {
        theEventLog().setLineLimit(limit);
        fill(3);
        EXPECT_EQ(lines(), QStringList{QStringLiteral("2")}) << limit;
    }
}

TEST_F(EventLogFixture, TrailingBlanksAndControlsAreTrimmed)
{
    addLog(QStringLiteral("R: 05 1A FF "));
    addLog(QStringLiteral("line\r\n"));
    addLog(QStringLiteral("   "));
    addLog(QStringLiteral("  lead"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("  lead"), QString(), QStringLiteral("line"),
                                    QStringLiteral("R: 05 1A FF")}));
}

TEST_F(EventLogFixture, DisabledLogDiscards)
{
    addLog(QStringLiteral("kept"));
    theEventLog().setEnabled(false);
    addLog(QStringLiteral("dropped"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("kept")});
}
