#include "EventLog.h"

#include <gtest/gtest.h>

namespace {

class EventLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheEventLog().Clear();
        TheEventLog().SetEnabled(true);
        TheEventLog().SetLineLimit(100);
    }
    void TearDown() override { SetUp(); }
    static void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            AddLog(QString::number(i));
    }
    static const QStringList& Lines() { return TheEventLog().Lines(); }
};

} // namespace

TEST_F(EventLogFixture, KeepsLogLinesPlusOne)
{
    Fill(100);
    AddLog(QStringLiteral("101st"));
    EXPECT_EQ(Lines().size(), 101);
    EXPECT_EQ(Lines().last(), QStringLiteral("0"));
    AddLog(QStringLiteral("102nd"));
    EXPECT_EQ(Lines().size(), 101);
    EXPECT_EQ(Lines().first(), QStringLiteral("102nd"));
    EXPECT_EQ(Lines().last(), QStringLiteral("1"));
}

TEST_F(EventLogFixture, ZeroAndNegativeKeepOnlyTheNewest)
{
    for (int limit : {0, -5}) {
        TheEventLog().SetLineLimit(limit);
        Fill(3);
        EXPECT_EQ(Lines(), QStringList{QStringLiteral("2")}) << limit;
    }
}

TEST_F(EventLogFixture, TrailingBlanksAndControlsAreTrimmed)
{
    AddLog(QStringLiteral("R: 05 1A FF "));
    AddLog(QStringLiteral("line\r\n"));
    AddLog(QStringLiteral("   "));
    AddLog(QStringLiteral("  lead"));
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("  lead"), QString(), QStringLiteral("line"),
                                    QStringLiteral("R: 05 1A FF")}));
}

TEST_F(EventLogFixture, DisabledLogDiscards)
{
    AddLog(QStringLiteral("kept"));
    TheEventLog().SetEnabled(false);
    AddLog(QStringLiteral("dropped"));
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("kept")});
}
