#pragma once

#include "AdcAverage.h"

#include <QObject>

class DeviceSession;

// Reads the meter's three phase channels for one calibration point: a number of current records
// in a row, averaged per channel. Each record is one transaction that handles events while it
// waits, so the technician can cancel between records and the window stays drawn.
class AdcReader : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Read,
        Cancelled, // by cancel(), during or between records
        Failed,    // a reply that was no current record, or a command already running
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        PhaseReadings readings{};
    };

    explicit AdcReader(DeviceSession& session, QObject* parent = nullptr);

    // Takes `samples` current records, holding the session's polls back meanwhile. A failed record
    // ends the read: the caller reports it the way "Get Current" does. Start it only while no
    // command runs: a read nested in another command's reply wait fails at its first record.
    Result read(int samples);
    // Asks a running read to stop before its next record; what was taken is dropped.
    void cancel() { cancelRequested = true; }
    bool reading() const { return running; }

signals:
    // Before record `taken` of `samples` is requested (counting from 1).
    void progress(int taken, int samples);

private:
    DeviceSession& session;
    bool running = false;
    bool cancelRequested = false;
};
