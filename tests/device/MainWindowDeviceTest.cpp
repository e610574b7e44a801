// The main window's status display and interval command, which need no device on the line.
#include "EventLog.h"
#include "IniFile.h"
#include "QStringPrinter.h"
#include "RecordingUserInterface.h"
#include "Settings.h"
#include "TDeviceStatus.h"
#include "TForm1.h"
#include "Unitx.h"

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

const QColor Purple(128, 0, 128);
const QColor Green(0, 128, 0);

QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

class WindowFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QString savedDir = ProgramDir;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        ProgramDir = dir.path() + QLatin1Char('/');
        LogEnabled = true;
        LogLines = DefaultLogLines;
        TimerInterval = DefaultTimerInterval;
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        form.reset();
        ProgramDir = savedDir;
        TimerInterval = DefaultTimerInterval;
    }

    const QStringList& Log() const { return TheEventLog().Lines(); }
    QColor LimitColour() const { return form->limit->palette().color(QPalette::Window); }
    QColor RelayColour() const { return form->relay->palette().color(QPalette::WindowText); }
};

TDeviceStatus Status(std::uint8_t portB, std::uint8_t flags)
{
    TDeviceStatus s;
    s.PortB = portB;
    s.Flags = flags;
    return s;
}

using DeviceShowStatus = WindowFixture;

TEST_F(DeviceShowStatus, ValuesRelayAndLimitDirection)
{
    TDeviceStatus s = Status(0x40, 0x08);
    s.CurInt = 3;
    s.CurFrac = 25;
    s.L1 = 0;
    s.L2 = 200;
    s.L3 = 255;
    form->ShowStatus(s, false);
    EXPECT_EQ(form->cur->text(), QStringLiteral("3.25"));
    EXPECT_EQ(form->l1->text(), QStringLiteral("0"));
    EXPECT_EQ(form->l2->text(), QStringLiteral("200"));
    EXPECT_EQ(form->l3->text(), QStringLiteral("255"));
    EXPECT_EQ(form->relay->text(), QStringLiteral("Relay On"));
    EXPECT_EQ(RelayColour(), Purple);
    EXPECT_EQ(form->LimitIndex(), 1);
    EXPECT_FALSE(form->madc->isChecked());
    EXPECT_FALSE(form->mc->isChecked());
    EXPECT_FALSE(form->ml->isChecked());
    EXPECT_FALSE(form->limit->isEnabled());
    EXPECT_EQ(LimitColour(), ButtonFace());
    EXPECT_TRUE(Log().isEmpty()) << "no dump without the verbose flag";

    form->ShowStatus(Status(0xBF, 0x00), false);
    EXPECT_EQ(form->relay->text(), QStringLiteral("Relay Off"));
    EXPECT_EQ(RelayColour(), Green);
    EXPECT_EQ(form->LimitIndex(), 0);
}

TEST_F(DeviceShowStatus, VerboseDumpReadsFromAdc3DownToPortA)
{
    TDeviceStatus s = Status(0x40, 0x19);
    s.PortA = 0x01;
    s.ADC0 = 1023;
    s.ADC3 = 5;
    form->ShowStatus(s, true);
    ASSERT_EQ(Log().size(), 11);
    EXPECT_EQ(Log().first(), QStringLiteral("ADC3 : 0005, Hi: 00, Lo: 05 =  0.167"));
    EXPECT_EQ(Log()[3], QStringLiteral("ADC0 : 1023, Hi: 03, Lo: FF = 34.100"));
    EXPECT_EQ(Log()[7], QStringLiteral("Flags  : 00011001"));
    EXPECT_EQ(Log().last(), QStringLiteral("Port A : 00000001"));
}

TEST_F(DeviceShowStatus, CheckBoxesRunTheirHandlersOnlyWhenTheStateChanges)
{
    ASSERT_FALSE(form->cur->isEnabled());
    form->ShowStatus(Status(0, UseManADC | UseManLimit), false);
    EXPECT_TRUE(form->madc->isChecked());
    EXPECT_TRUE(form->cur->isEnabled());
    EXPECT_TRUE(form->ml->isChecked());
    EXPECT_TRUE(form->limit->isEnabled());

    // Had the handlers run again, they would enable the controls once more.
    form->cur->setEnabled(false);
    form->limit->setEnabled(false);
    form->ShowStatus(Status(0, UseManADC | UseManLimit), false);
    EXPECT_FALSE(form->cur->isEnabled());
    EXPECT_FALSE(form->limit->isEnabled());

    form->ShowStatus(Status(0, UseManual), false);
    EXPECT_TRUE(form->mc->isChecked());
    EXPECT_FALSE(form->madc->isChecked());
    EXPECT_FALSE(form->ml->isChecked());
    EXPECT_FALSE(form->cur->isEnabled());
    EXPECT_FALSE(form->limit->isEnabled());

    // The technician's click runs them too.
    form->madc->click();
    EXPECT_TRUE(form->cur->isEnabled());
    form->ml->click();
    EXPECT_TRUE(form->limit->isEnabled());
}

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
        {"no manual limit", UseMinCurr, 500, 100, 900, 100, ButtonFace()},
    };
    for (const Case& c : cases) {
        TDeviceStatus s = Status(0, c.flags);
        s.ADC0 = c.adc0;
        s.ADC1 = c.adc1;
        s.ADC2 = c.adc2;
        s.ADC3 = c.adc3;
        form->ShowStatus(s, false);
        EXPECT_EQ(LimitColour(), c.colour) << c.name;
    }
}

using DeviceInterval = WindowFixture;

TEST_F(DeviceInterval, NewValueIsLoggedWrittenAndReadAtTheNextStart)
{
    ui.inputAnswers.push_back(QStringLiteral("10"));
    form->SetCurrentTimerInterval1->trigger();
    ASSERT_EQ(ui.inputs.size(), 1);
    EXPECT_EQ(ui.inputs[0].caption, QStringLiteral("Set current timer interval"));
    EXPECT_EQ(ui.inputs[0].prompt, QStringLiteral("Enter new value in seconds"));
    EXPECT_EQ(ui.inputs[0].value, QStringLiteral("5"));
    EXPECT_EQ(TimerInterval, 10);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Timer value set to 10s")});
    EXPECT_EQ(IniFile(IniFileName).ReadInteger(QStringLiteral("init"), QStringLiteral("Timer"), 0), 10);
    EXPECT_TRUE(ui.boxes.isEmpty());

    form.reset();
    TimerInterval = DefaultTimerInterval;
    form = std::make_unique<TForm1>();
    EXPECT_EQ(TimerInterval, 10);
}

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
        TheEventLog().Clear();
        QFile::remove(IniFileName);
        ui.inputAnswers.push_back(QString::fromLatin1(c.text));
        form->SetCurrentTimerInterval1->trigger();
        EXPECT_EQ(TimerInterval, c.interval) << c.text;
        if (c.logLine) {
            EXPECT_EQ(Log(), QStringList{QString::fromLatin1(c.logLine)}) << c.text;
            EXPECT_EQ(IniFile(IniFileName).ReadInteger(QStringLiteral("init"), QStringLiteral("timer"), 0),
                      c.interval)
                << c.text;
        } else {
            EXPECT_TRUE(Log().isEmpty()) << c.text;
            EXPECT_FALSE(QFile::exists(IniFileName)) << c.text;
        }
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DeviceInterval, CancelOrNonIntegerChangesNothing)
{
    ui.inputAnswers.push_back(std::nullopt);
    ui.inputAnswers.push_back(QStringLiteral("abc"));
    ui.inputAnswers.push_back(QStringLiteral("99999999999"));
    ui.inputAnswers.push_back(QStringLiteral("2.5"));
    for (int i = 0; i < 4; ++i)
        form->SetCurrentTimerInterval1->trigger();
    EXPECT_EQ(TimerInterval, DefaultTimerInterval);
    EXPECT_EQ(ui.Texts(BoxKind::Error),
              (QStringList{QStringLiteral("'abc' is not a valid integer value"),
                           QStringLiteral("'99999999999' is not a valid integer value"),
                           QStringLiteral("'2.5' is not a valid integer value")}));
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_FALSE(QFile::exists(IniFileName));
}

TEST_F(DeviceInterval, FailedWriteIsReportedAfterTheIntervalIsInForce)
{
    IniFileName = dir.path() + QStringLiteral("/missing/velmira.ini");
    ui.inputAnswers.push_back(QStringLiteral("20"));
    form->SetCurrentTimerInterval1->trigger();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList{QStringLiteral("Unable to write to ") + IniFileName});
    EXPECT_EQ(TimerInterval, 20);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Timer value set to 20s")});
}

} // namespace
