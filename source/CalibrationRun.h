#pragma once

#include "AdcAverage.h"
#include "CalibrationPlan.h"
#include "GuardianLink.h"

#include <QObject>
#include <QString>

#include <memory>

class AdcReader;
class HeldBoxes;
class ReferenceSource;

// An unattended calibration: for each planned row the source is set, switched on (at the first
// point), asked for errors, left to settle, and the meter's channels are read as "Read ADC values"
// reads them. A channel that spreads too far is read once more after another settling time.
//
// Whatever ends the run (the last point, cancel(), a source error, a source or meter that does not
// answer, an exception, the object's destruction) passes through one guard that sends Off and then
// a current of 0 A, and logs it: the output is never left live behind the technician's back.
// What the tool cannot pass through (its own death, a stall) is left to the guardian, a process of
// its own started before the first current is set and told at every step that the run goes on.
class CalibrationRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Finished,
        Cancelled,
        Refused,      // the plan is unsafe or empty, or the meter gave no record; nothing was sent
        SourceError,  // the source reported an error or a command could not be sent
        SourceSilent, // the source did not answer within its time limit
        DeviceFailed, // the meter did not answer with a current record
        Stalled,      // the guardian switched the output off (the tool gave no sign for too long) or ended
    };
    struct Options
    {
        int samples = 8;
        int maxSpread = 3;
        int settleMs = 2000;
        // Where the guardian writes what it did (the tool's data folder); empty: not written.
        QString guardianLog = {};
    };
    // A run that gives no sign for longer than its settling time and this is taken for stalled.
    static constexpr int StallMarginMs = 10000;

    CalibrationRun(ReferenceSource& source, AdcReader& reader, Options options, QObject* parent = nullptr);
    ~CalibrationRun() override;

    Outcome run(const CalibrationPlan& plan);
    // Stops a running run at its next step; the output goes off on the way out.
    void cancel();
    // Stops the run and switches the output off now, from inside any of the run's waits: for a
    // question that has to be answered before the run can unwind (quitting with unsaved readings).
    void switchOffNow();
    bool running() const { return running_; }
    // What stopped the run, in the technician's terms (empty after Finished and Cancelled).
    QString failure() const { return failure_; }
    // The messages asked for while the run went, held until it ended: shown now.
    void showHeldBoxes();
    // The points read so far.
    int pointsRead() const { return pointsRead_; }
    // False unless Off and the 0 A were sent on the way out and the source confirmed them (no error
    // queued, the output state off): the technician must then switch the output off at the
    // instrument.
    bool switchedOff() const { return switchedOff_; }
    // Why the switch-off was not confirmed, without the source's name.
    QString switchOffError() const { return switchOffError_; }
    // "the output could not be confirmed off: switch it off at the instrument"
    static QString notConfirmedOffText();

signals:
    // Before point `number` of `count` (counting from 1) is set.
    void pointStarted(int number, int count, const PlanPoint& point);
    // A point's averaged readings, to be written into its row.
    void pointRead(int row, const PhaseReadings& readings);

private:
    Outcome runPlan(const CalibrationPlan& plan);
    Outcome stop(Outcome outcome, const QString& failure);
    // Tells the guardian that the run goes on; cancels the run once the guardian switched the
    // output off itself or is gone.
    void keepAlive();
    Outcome sourceFailure();
    // Waits the settling time with events handled; false when cancelled meanwhile.
    bool settle();
    void switchOff();

    ReferenceSource& source;
    AdcReader& reader;
    Options options;
    bool running_ = false;
    bool cancelRequested = false;
    bool outputMayBeLive = false;
    int pointsRead_ = 0;
    bool switchedOff_ = true;
    QString switchOffError_;
    QString failure_;
    // Why the guardian's side stopped the run; empty while it watches.
    QString guardianStop;
    GuardianLink guardian;
    std::unique_ptr<HeldBoxes> heldBoxes;
    // The text of the box that switched the run off, if one did.
    QString stoppedBy;
};
