#include "CalibrationRun.h"

#include "AdcReader.h"
#include "Convert.h"
#include "EventLog.h"
#include "HeldBoxes.h"
#include "ReferenceSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

namespace {

// Escape is seen within this while the current settles.
constexpr int SettlePassMs = 10;

} // namespace

CalibrationRun::CalibrationRun(ReferenceSource& source, AdcReader& reader, Options options, QObject* parent)
    : QObject(parent), source(source), reader(reader), options(options)
{
    connect(&reader, &AdcReader::progress, this, [this] { keepAlive(); });
}

CalibrationRun::~CalibrationRun()
{
    switchOff();
}

void CalibrationRun::showHeldBoxes()
{
    if (heldBoxes)
        heldBoxes->showHeld();
}

void CalibrationRun::cancel()
{
    cancelRequested = true;
    reader.cancel();
}

void CalibrationRun::switchOffNow()
{
    cancel();
    switchOff();
}

CalibrationRun::Outcome CalibrationRun::stop(Outcome outcome, const QString& failure)
{
    failure_ = failure;
    return outcome;
}

CalibrationRun::Outcome CalibrationRun::sourceFailure()
{
    if (cancelRequested)
        return Outcome::Cancelled;
    const QString text = source.settings().name() + QStringLiteral(": ") + source.lastError();
    return stop(text.contains(QLatin1String("no answer")) ? Outcome::SourceSilent : Outcome::SourceError,
                text);
}

void CalibrationRun::keepAlive()
{
    if (!guardian.watching() || guardian.stillWatching())
        return;
    guardianStop = guardian.switchedOffByGuardian()
                       ? QStringLiteral("the run stalled for more than %1 s and the guardian switched the "
                                        "output off")
                             .arg((options.settleMs + StallMarginMs) / 1000)
                       : QStringLiteral("the guardian process ended, so the output was no longer watched");
    cancel();
}

CalibrationRun::Outcome CalibrationRun::run(const CalibrationPlan& plan)
{
    Outcome outcome = runPlan(plan);
    // A box (a port error, an error of the tool) switched off and ended the run: it failed, and
    // its box, shown after the run, tells why.
    if (outcome == Outcome::Cancelled && !stoppedBy.isEmpty())
        outcome = stop(Outcome::DeviceFailed, stoppedBy);
    // Noticed in whichever wait the tool came back to, where the run ended as cancelled.
    return guardianStop.isEmpty()
               ? outcome
               : stop(Outcome::Stalled, source.settings().name() + QStringLiteral(": ") + guardianStop);
}

CalibrationRun::Outcome CalibrationRun::runPlan(const CalibrationPlan& plan)
{
    if (running_)
        return Outcome::Refused;
    guardianStop.clear();
    failure_.clear();
    switchedOff_ = true;
    switchOffError_.clear();
    pointsRead_ = 0;
    cancelRequested = false;
    // Checked before anything is sent: one current too high refuses the whole run.
    const QString problem = planProblem(plan, source.settings().maxCurrent);
    if (!problem.isEmpty())
        return stop(Outcome::Refused, source.settings().name() + QStringLiteral(": ") + problem);

    GuardianLink::Orders orders;
    orders.source = source.nativeHandle();
    orders.offLine = source.settings().offCommand.toLatin1();
    orders.zeroLine = ReferenceSource::setCurrentText(source.settings().setCurrentCommand, 0.0);
    orders.sourceName = source.settings().name();
    orders.logFile = options.guardianLog;
    orders.watchdogMs = options.settleMs + StallMarginMs;
    QString guardianError;
    if (!guardian.start(orders, guardianError))
        return stop(Outcome::Refused, source.settings().name() + QStringLiteral(": ") + guardianError);

    running_ = true;
    // Boxes asked for during the run wait for the caller's showHeldBoxes(), after the run's end.
    stoppedBy.clear();
    heldBoxes = std::make_unique<HeldBoxes>([this] { return outputMayBeLive; },
                                            [this](const QString& text) {
                                                if (stoppedBy.isEmpty())
                                                    stoppedBy = text;
                                                switchOffNow();
                                            });
    const auto stopHolding = qScopeGuard([this] { heldBoxes->stopHolding(); });
    source.abortWait = [this] {
        keepAlive();
        return cancelRequested;
    };
    const auto safe = qScopeGuard([this] {
        switchOff();
        source.abortWait = nullptr;
        running_ = false;
    });
    // The meter must answer before the source is driven: a port that cannot be opened refuses the
    // run with nothing sent.
    const AdcReader::Result first = reader.read(1);
    if (first.outcome == AdcReader::Outcome::Cancelled || cancelRequested)
        return Outcome::Cancelled;
    if (first.outcome == AdcReader::Outcome::Failed)
        return stop(Outcome::Refused, QStringLiteral("the meter gave no current record; nothing was sent"));
    const int count = int(plan.size());
    for (int index = 0; index < count; ++index) {
        const PlanPoint& point = plan[std::size_t(index)];
        keepAlive();
        if (cancelRequested)
            return Outcome::Cancelled;
        emit pointStarted(index + 1, count, point);
        outputMayBeLive = true;
        // Stopped while the current was being set: the output is not switched on after that.
        if (!source.setCurrent(point.amps) || cancelRequested || (index == 0 && !source.switchOn()))
            return sourceFailure();
        const std::optional<QString> error = source.errors();
        if (!error)
            return sourceFailure();
        if (!error->isEmpty())
            return stop(Outcome::SourceError,
                        QStringLiteral("%1 reports %2 at %3 A")
                            .arg(source.settings().name(), *error, QString::number(point.amps, 'f', 3)));
        AdcReader::Result result;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (!settle())
                return Outcome::Cancelled;
            result = reader.read(options.samples);
            if (result.outcome == AdcReader::Outcome::Cancelled || cancelRequested)
                return Outcome::Cancelled;
            if (result.outcome == AdcReader::Outcome::Failed)
                return stop(Outcome::DeviceFailed,
                            QStringLiteral("the meter gave no current record at row %1").arg(point.row));
            if (readingSteady(result.readings, options.maxSpread))
                break;
            if (attempt == 1)
                addLog(format("Row %d not steady, reading again after settling", point.row));
        }
        addLog(readingLogLine(point.row, result.readings, options.maxSpread));
        ++pointsRead_;
        emit pointRead(point.row, result.readings);
    }
    return Outcome::Finished;
}

bool CalibrationRun::settle()
{
    const QDeadlineTimer deadline(options.settleMs);
    while (!deadline.hasExpired()) {
        keepAlive();
        if (cancelRequested)
            return false;
        QCoreApplication::processEvents();
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, SettlePassMs)));
    }
    return !cancelRequested;
}

void CalibrationRun::switchOff()
{
    // The guardian ends without a write once the tool's own Off and 0 A went out (or were never
    // needed), and lets go of the port before the run's caller closes it.
    const auto release = qScopeGuard([this] { guardian.outputIsOff(); });
    if (!outputMayBeLive)
        return;
    outputMayBeLive = false;
    // The switch-off may come from inside a meter command that keeps the log off: its lines are
    // what the technician needs to read afterwards.
    EventLog& log = theEventLog();
    const bool logWasOn = log.isEnabled();
    log.setEnabled(true);
    const auto restoreLog = qScopeGuard([&log, logWasOn] { log.setEnabled(logWasOn); });
    const ReferenceSource::SwitchOff result = source.switchOffConfirmed();
    const QString name = source.settings().name();
    switchedOff_ = result.confirmed;
    switchOffError_ = result.problem;
    if (switchedOff_)
        addLog(QStringLiteral("%1: output off (%2), current set to 0 A")
                   .arg(name, source.settings().offCommand));
    else
        addLog(QStringLiteral("%1: %2; %3").arg(name, notConfirmedOffText(), switchOffError_));
}

QString CalibrationRun::notConfirmedOffText()
{
    return QStringLiteral("the output could not be confirmed off: switch it off at the instrument");
}
