/*
 * Turns a record into spreadsheet text, building each line as a list of fields joined with commas
 * at the end. The fields are appended in the order of the header's columns, so a new column has to
 * go in at the same place in both. An optional without a value becomes an empty field, which keeps
 * the later columns in place.
 */
#include "RecordCsv.h"

#include <QStringList>

namespace {

QString optionalNumber(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QString numberText(double value)
{
    // Fifteen significant digits give 0.1 back as "0.1", where seventeen would show its binary
    // tail.
    return QString::number(value, 'g', 15);
}

QByteArray recordCsv(const CalibrationRecord& record)
{
    QStringList lines;
    lines << QStringLiteral("Row,I/A,ADC1,ADC2,ADC3,Spread1,Spread2,Spread3,"
                            "Deviation1/A,Deviation2/A,Deviation3/A,Within1,Within2,Within3,"
                            "Serial,Record number,Kind");
    for (const RecordPoint& point : record.points) {
        QStringList fields{QString::number(point.row), numberText(point.amps)};
        for (const auto& reading : point.reading)
            fields << optionalNumber(reading);
        for (const auto& spread : point.spread)
            fields << optionalNumber(spread);
        for (const auto& deviation : point.deviation)
            fields << (deviation ? deviationText(*deviation) : QString());
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            // within stays true for a channel without a reading, so the reading is tested first.
            if (!point.reading[channel])
                fields << QString();
            else
                fields << (point.within[channel] ? QStringLiteral("yes") : QStringLiteral("no"));
        }
        // The serial may hold no comma or quote, so its fields need no quoting.
        fields << record.fields.serial << record.recordNumber << recordKindText(record.fields.kind);
        lines << fields.join(QLatin1Char(','));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
