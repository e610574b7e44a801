#pragma once

#include <QString>

// What the record dialog remembers between records, in the settings file's section "[record]":
// the technician and the reference instrument with its due date stay the same for a day's work.
struct RecordSettings
{
    QString technician;
    QString referenceInstrument;
    QString referenceDue;

    static RecordSettings read(const QString& settingsFile);
    // Writes only the keys whose value changed, in place, as "Timer" is written; raises
    // "Unable to write to <file>" on failure.
    void write(const QString& settingsFile, const RecordSettings& before) const;
};
