/*
 * Checks which lines the log keeps, in what order, and how it trims them. Lines go in through
 * addLog and come back newest first, so first() is the latest line and last() the oldest one kept.
 * The log is one object shared across tests, so the fixture resets its content, switch and limit
 * around each test.
 */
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
    // Resets again, so that a limit of -5 or a disabled log does not reach tests that run later in
    // the same process.
    void TearDown() override { SetUp(); }
    static void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            addLog(QString::number(i));
    }
    static QStringList lines() { return theEventLog().lines(); }
};

} // namespace

TEST_F(EventLogFixture, KeepsLogLinesPlusOne)
{
    // A limit of 100 leaves room for 101 lines: the 101st pushes nothing out, the 102nd drops "0"
    // and leaves "1" as the oldest.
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
    // A line of blanks alone is kept as an empty entry, not dropped.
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

// Long lines are kept compressed: each comes back whole, trimmed like any other, next to the short
// lines around it.
TEST_F(EventLogFixture, LongLinesComeBackWhole)
{
    QString garbage = QStringLiteral("R:");
    for (int i = 0; i < 10000; ++i)
        garbage += QStringLiteral(" %1").arg((i * 7919 + i / 13) % 256, 2, 16, QLatin1Char('0')).toUpper();
    // One line exactly at the limit for plain lines, and one a character longer.
    const QString longest = QString(EventLog::LongestPlainLine, QLatin1Char('x'));
    const QString oneMore = longest + QStringLiteral("\u00b5");
    const QString text = QStringLiteral("R: OK<CR><LF>0x7F").repeated(100);
    QList<QString> added;
    // The log outlives the test; the connection ends with this object, before the list it fills is
    // destroyed.
    const QObject listening;
    QObject::connect(&theEventLog(), &EventLog::lineAdded, &listening,
                     [&added](const QString& line) { added << line; });

    for (const QString& line : {garbage, QStringLiteral("short"), longest, oneMore, text})
        addLog(line + QStringLiteral("  \r\n"));

    const QStringList expected{text, oneMore, longest, QStringLiteral("short"), garbage};
    EXPECT_EQ(lines(), expected);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(theEventLog().line(i), expected.at(i)) << i;
    // The view is handed the whole line too.
    EXPECT_EQ(added, QList<QString>(expected.rbegin(), expected.rend()));
}
