/*
 * Loads the three remembered texts from the settings file and saves back those that differ from an
 * earlier copy. What read returned can serve as that copy, passed to write as before.
 */
#include "RecordSettings.h"

#include "IniFile.h"

namespace {

const QString Section = QStringLiteral("record");
const QString TechnicianKey = QStringLiteral("Technician");
const QString ReferenceKey = QStringLiteral("ReferenceInstrument");
const QString DueKey = QStringLiteral("ReferenceDue");

} // namespace

RecordSettings RecordSettings::read(const QString& settingsFile)
{
    const IniFile ini(settingsFile);
    // The order is that of the struct's fields; a missing key gives an empty text.
    return {ini.readString(Section, TechnicianKey, QString()),
            ini.readString(Section, ReferenceKey, QString()), ini.readString(Section, DueKey, QString())};
}

void RecordSettings::write(const QString& settingsFile, const RecordSettings& before) const
{
    IniFile ini(settingsFile);
    const std::pair<const QString&, std::pair<const QString&, const QString&>> keys[] = {
        {TechnicianKey, {technician, before.technician}},
        {ReferenceKey, {referenceInstrument, before.referenceInstrument}},
        {DueKey, {referenceDue, before.referenceDue}},
    };
    for (const auto& [key, values] : keys) {
        // A cleared field differs too and is written as empty; when a write raises, the keys after
        // it are not tried.
        if (values.first != values.second)
            ini.writeString(Section, key, values.first);
    }
}
