/*
 * Takes current records one after another through the session and averages them only when all
 * succeeded; a cancel or a failed record returns empty readings.
 */
#include "AdcReader.h"

#include "DeviceSession.h"

#include <QScopeGuard>

#include <vector>

AdcReader::AdcReader(DeviceSession& session, QObject* parent) : QObject(parent), session(session) {}

AdcReader::Result AdcReader::read(int samples)
{
    running = true;
    cancelRequested = false;
    session.setReadRunning(true);
    // Runs on every return below, so a cancelled or failed read does not leave the session marked
    // as reading.
    const auto done = qScopeGuard([this] {
        running = false;
        session.setReadRunning(false);
    });
    std::vector<PhaseSamples> records;
    records.reserve(static_cast<std::size_t>(samples));
    for (int taken = 1; taken <= samples; ++taken) {
        emit progress(taken, samples);
        if (cancelRequested)
            return {Outcome::Cancelled, {}};
        // A refused command returns the running one's reply; a poll's status cut short at 12
        // bytes would pass for a current record.
        const bool busy = session.commandRunning();
        const std::optional<DeviceCurrents> currents = session.currents();
        // Events were handled during the transaction, so cancel() may have run; tested first, it
        // gives Cancelled even if the record failed too.
        if (cancelRequested)
            return {Outcome::Cancelled, {}};
        if (busy || !currents)
            return {Outcome::Failed, {}};
        records.push_back({currents->ADC1, currents->ADC2, currents->ADC3});
    }
    return {Outcome::Read, phaseReadings(records)};
}
