// The main window's status display and interval command, which need no device on the line.
#include "DeviceStatus.h"
#include "EventLog.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "QStringPrinter.h"
#include "RecordingUserInterface.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Feeds hand-built status records and scripted prompt answers to a real main window, then reads
// the outcome back from its widgets, its settings, the event log and the ini file. Each test gets
// a fresh fixture with its own temporary directory, so settings written by one test cannot reach
// the next. Status tests call showStatus directly; interval tests queue an answer first and then
// trigger the menu action, which takes it from the queue. The event log is reached through a
// global accessor, so SetUp prepares it before building the window.
const QColor Purple(128, 0, 128);
// Green stands for the relay being off and for phases within the manual limit; purple marks the
// opposite in both places.
const QColor Green(0, 128, 0);

// Looked up at each call instead of being a constant, because the palette belongs to the running
// application and exists only once that has been set up.
QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

class WindowFixture : public ::testing::Test
{
protected:
    // Must stay declared before paths, whose initialiser calls dir.path(); members are initialised
    // in declaration order.
    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;
    std::unique_ptr<MainWindow> form;

    void SetUp() override
    {
        theEventLog().setEnabled(true);
        theEventLog().setLineLimit(DefaultLogLines);
        form = std::make_unique<MainWindow>(paths);
    }
    // Destroys the window while the directory and the recording interface still exist.
    void TearDown() override { form.reset(); }

    QStringList log() const { return theEventLog().lines(); }
    // Taken from the widget's palette, so the colour can be checked without painting anything.
    QColor limitColour() const
    {
        return named<QGroupBox>(*form, "limitGroup")->palette().color(QPalette::Window);
    }
    QColor relayColour() const
    {
        return named<QLabel>(*form, "relayLabel")->palette().color(QPalette::WindowText);
    }
};

// Sets only the two bytes that carry port bits and flags; a test fills in any other field it
// checks.
DeviceStatus status(std::uint8_t portB, std::uint8_t flags)
{
    DeviceStatus s;
    s.PortB = portB;
    s.Flags = flags;
    return s;
}

using DeviceShowStatus = WindowFixture;

// Current is joined from its two parts, 3 and 25 giving "3.25". Flag 0x08 selects limit index 1
// but leaves the three manual boxes unchecked and the limit group disabled.
TEST_F(DeviceShowStatus, ValuesRelayAndLimitDirection)
{
    DeviceStatus s = status(0x40, 0x08);
    s.CurInt = 3;
    s.CurFrac = 25;
    s.L1 = 0;
    s.L2 = 200;
    s.L3 = 255;
    form->showStatus(s, false);
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("3.25"));
    EXPECT_EQ(named<QLineEdit>(*form, "phase1Edit")->text(), QStringLiteral("0"));
    EXPECT_EQ(named<QLineEdit>(*form, "phase2Edit")->text(), QStringLiteral("200"));
    EXPECT_EQ(named<QLineEdit>(*form, "phase3Edit")->text(), QStringLiteral("255"));
    EXPECT_EQ(named<QLabel>(*form, "relayLabel")->text(), QStringLiteral("Relay On"));
    EXPECT_EQ(relayColour(), Purple);
    EXPECT_EQ(form->limitIndex(), 1);
    EXPECT_FALSE(named<QCheckBox>(*form, "manualCurrentCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualRelayCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualLimitCheck")->isChecked());
    EXPECT_FALSE(named<QGroupBox>(*form, "limitGroup")->isEnabled());
    EXPECT_EQ(limitColour(), buttonFace());
    EXPECT_TRUE(log().isEmpty()) << "no dump without the verbose flag";

    // 0xBF is 0x40 inverted: every bit except bit 6 is set, yet the relay reads off, so that bit
    // alone decides.
    form->showStatus(status(0xBF, 0x00), false);
    EXPECT_EQ(named<QLabel>(*form, "relayLabel")->text(), QStringLiteral("Relay Off"));
    EXPECT_EQ(relayColour(), Green);
    EXPECT_EQ(form->limitIndex(), 0);
}

// Raw readings are scaled by 1/30: 1023 gives 34.100 and 5 gives 0.167. The high and low bytes are
// hexadecimal, so 1023 shows as 03 and FF. The positions checked pin the order, with ADC0 fourth,
// the flags eighth and port A last of eleven lines.
TEST_F(DeviceShowStatus, VerboseDumpReadsFromAdc3DownToPortA)
{
    DeviceStatus s = status(0x40, 0x19);
    s.PortA = 0x01;
    s.ADC0 = 1023;
    s.ADC3 = 5;
    form->showStatus(s, true);
    ASSERT_EQ(log().size(), 11);
    EXPECT_EQ(log().first(), QStringLiteral("ADC3 : 0005, Hi: 00, Lo: 05 =  0.167"));
    EXPECT_EQ(log()[3], QStringLiteral("ADC0 : 1023, Hi: 03, Lo: FF = 34.100"));
    EXPECT_EQ(log()[7], QStringLiteral("Flags  : 00011001"));
    EXPECT_EQ(log().last(), QStringLiteral("Port A : 00000001"));
}

TEST_F(DeviceShowStatus, CheckBoxesRunTheirHandlersOnlyWhenTheStateChanges)
{
    ASSERT_FALSE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    form->showStatus(status(0, UseManADC | UseManLimit), false);
    EXPECT_TRUE(named<QCheckBox>(*form, "manualCurrentCheck")->isChecked());
    EXPECT_TRUE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    EXPECT_TRUE(named<QCheckBox>(*form, "manualLimitCheck")->isChecked());
    EXPECT_TRUE(named<QGroupBox>(*form, "limitGroup")->isEnabled());

    // Had the handlers run again, they would enable the controls once more.
    named<QLineEdit>(*form, "currentEdit")->setEnabled(false);
    named<QGroupBox>(*form, "limitGroup")->setEnabled(false);
    form->showStatus(status(0, UseManADC | UseManLimit), false);
    EXPECT_FALSE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    EXPECT_FALSE(named<QGroupBox>(*form, "limitGroup")->isEnabled());

    // Replacing both flags with UseManual clears two boxes at once, and their handlers must
    // disable the controls again.
    form->showStatus(status(0, UseManual), false);
    EXPECT_TRUE(named<QCheckBox>(*form, "manualRelayCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualCurrentCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualLimitCheck")->isChecked());
    EXPECT_FALSE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    EXPECT_FALSE(named<QGroupBox>(*form, "limitGroup")->isEnabled());

    // The technician's click runs them too.
    named<QCheckBox>(*form, "manualCurrentCheck")->click();
    EXPECT_TRUE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    named<QCheckBox>(*form, "manualLimitCheck")->click();
    EXPECT_TRUE(named<QGroupBox>(*form, "limitGroup")->isEnabled());
}

// ADC0 is the limit and ADC1 to ADC3 are compared with it. As a maximum, a phase that reaches it
// already turns the group purple: 500 against 500 does, 499 does not. With UseMinCurr, one phase
// below it is enough, as 499 is.
TEST_F(DeviceShowStatus, LimitGroupColourFollowsAllThreePhasesUnderAManualLimit)
{
    struct Case
    {
        const char* name;
        std::uint8_t flags;
        std::uint16_t adc0, adc1, adc2, adc3;
        QColor colour;
    } cases[] = {
        {"Max, all below", UseManLimit, 500, 100, 200, 499, Green},
        {"Max, ADC3 equal", UseManLimit, 500, 100, 200, 500, Purple},
        {"Max, ADC2 above", UseManLimit, 500, 100, 501, 100, Purple},
        {"Min, all above", UseManLimit | UseMinCurr, 500, 501, 600, 1023, Green},
        {"Min, ADC1 below", UseManLimit | UseMinCurr, 500, 499, 600, 700, Purple},
        {"no manual limit", UseMinCurr, 500, 100, 900, 100, buttonFace()},
    };
    // One window serves all cases, so the last one also shows that purple from the case before is
    // taken back to the button colour.
    for (const Case& c : cases) {
        DeviceStatus s = status(0, c.flags);
        s.ADC0 = c.adc0;
        s.ADC1 = c.adc1;
        s.ADC2 = c.adc2;
        s.ADC3 = c.adc3;
        form->showStatus(s, false);
        EXPECT_EQ(limitColour(), c.colour) << c.name;
    }
}

using DeviceInterval = WindowFixture;

TEST_F(DeviceInterval, NewValueIsLoggedWrittenAndReadAtTheNextStart)
{
    ui.inputAnswers.push_back(QStringLiteral("10"));
    named<QAction>(*form, "setIntervalAction")->trigger();
    ASSERT_EQ(ui.inputs.size(), 1);
    EXPECT_EQ(ui.inputs[0].caption, QStringLiteral("Set current timer interval"));
    EXPECT_EQ(ui.inputs[0].prompt, QStringLiteral("Enter new value in seconds"));
    EXPECT_EQ(ui.inputs[0].value, QStringLiteral("5"));
    EXPECT_EQ(form->settings().timerInterval, 10);
    EXPECT_EQ(log(), QStringList{QStringLiteral("Timer value set to 10s")});
    // The fallback of 0 makes a missing entry fail the check. This lookup spells the key "Timer"
    // and a later test "timer"; both must find it.
    EXPECT_EQ(
        IniFile(form->settings().fileName).readInteger(QStringLiteral("init"), QStringLiteral("Timer"), 0),
        10);
    EXPECT_TRUE(ui.boxes.isEmpty());

    // Without this reset, the assignment would build the second window while the first was still
    // alive.
    form.reset();
    form = std::make_unique<MainWindow>(paths);
    EXPECT_EQ(form->settings().timerInterval, 10);
}

// The order of the cases matters, since each starts from the interval the previous one left: "-7"
// is raised to 1, which "0" has already set, so nothing is written. "$10" is read as hexadecimal,
// giving 16.
TEST_F(DeviceInterval, ValuesBelowOneBecomeOneAndAnUnchangedValueWritesNothing)
{
    struct Case
    {
        const char* text;
        int interval;
        const char* logLine; // nullptr: nothing logged, nothing written
    } cases[] = {
        {"5", 5, nullptr},
        {"0", 1, "Timer value set to 1s"},
        {"-7", 1, nullptr}, // already 1
        {" 3", 3, "Timer value set to 3s"},
        {"$10", 16, "Timer value set to 16s"},
    };
    for (const Case& c : cases) {
        theEventLog().clear();
        // With the old file gone, its existence afterwards tells whether this round wrote one.
        QFile::remove(form->settings().fileName);
        ui.inputAnswers.push_back(QString::fromLatin1(c.text));
        named<QAction>(*form, "setIntervalAction")->trigger();
        EXPECT_EQ(form->settings().timerInterval, c.interval) << c.text;
        if (c.logLine) {
            EXPECT_EQ(log(), QStringList{QString::fromLatin1(c.logLine)}) << c.text;
            EXPECT_EQ(IniFile(form->settings().fileName)
                          .readInteger(QStringLiteral("init"), QStringLiteral("timer"), 0),
                      c.interval)
                << c.text;
        } else {
            EXPECT_TRUE(log().isEmpty()) << c.text;
            EXPECT_FALSE(QFile::exists(form->settings().fileName)) << c.text;
        }
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// Four prompts give three error boxes, because the empty answer is a cancel and stays silent.
// 99999999999 consists of digits only but exceeds a 32-bit integer, so it is refused like text.
TEST_F(DeviceInterval, CancelOrNonIntegerChangesNothing)
{
    ui.inputAnswers.push_back(std::nullopt);
    ui.inputAnswers.push_back(QStringLiteral("abc"));
    ui.inputAnswers.push_back(QStringLiteral("99999999999"));
    ui.inputAnswers.push_back(QStringLiteral("2.5"));
    for (int i = 0; i < 4; ++i)
        named<QAction>(*form, "setIntervalAction")->trigger();
    EXPECT_EQ(form->settings().timerInterval, DefaultTimerInterval);
    EXPECT_EQ(ui.texts(BoxKind::Error),
              (QStringList{QStringLiteral("'abc' is not a valid integer value"),
                           QStringLiteral("'99999999999' is not a valid integer value"),
                           QStringLiteral("'2.5' is not a valid integer value")}));
    EXPECT_TRUE(log().isEmpty());
    EXPECT_FALSE(QFile::exists(form->settings().fileName));
}

TEST_F(DeviceInterval, FailedWriteIsReportedAfterTheIntervalIsInForce)
{
    // The folder does not exist, so the ini file cannot be created there. The new interval and its
    // log line stand even though saving fails.
    form->settings().fileName = dir.path() + QStringLiteral("/missing/velmira.ini");
    ui.inputAnswers.push_back(QStringLiteral("20"));
    named<QAction>(*form, "setIntervalAction")->trigger();
    EXPECT_EQ(ui.texts(BoxKind::Error),
              QStringList{QStringLiteral("Unable to write to ") + form->settings().fileName});
    EXPECT_EQ(form->settings().timerInterval, 20);
    EXPECT_EQ(log(), QStringList{QStringLiteral("Timer value set to 20s")});
}

} // namespace
