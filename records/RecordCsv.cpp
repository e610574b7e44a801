/*
 * Builds the whole table in memory as a list of lines, each joined from its fields by commas. The
 * fields carry no names, so the order in which they are appended must match the header: row and
 * current, then four groups of three, 14 in all.
 */
#include "RecordCsv.h"

#include <QStringList>

namespace {

QString optionalNumber(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QString recordNumber(double value)
{
    // Fifteen significant digits hide the binary remainder of a double: 0.1 is written as 0.1, not
    // with a tail of further digits.
    return QString::number(value, 'g', 15);
}

QByteArray recordCsv(const CalibrationRecord& record)
{
    QStringList lines;
    lines << QStringLiteral("Row,I/A,ADC1,ADC2,ADC3,Spread1,Spread2,Spread3,"
                            "Deviation1/A,Deviation2/A,Deviation3/A,Within1,Within2,Within3");
    for (const RecordPoint& point : record.points) {
        QStringList fields{QString::number(point.row), recordNumber(point.amps)};
        for (const auto& reading : point.reading)
            fields << optionalNumber(reading);
        for (const auto& spread : point.spread)
            fields << optionalNumber(spread);
        for (const auto& deviation : point.deviation)
            fields << (deviation ? deviationText(*deviation) : QString());
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            // The reading is asked first because within starts as true: an unread channel would
            // otherwise show "yes".
            if (!point.reading[channel])
                fields << QString();
            else
                fields << (point.within[channel] ? QStringLiteral("yes") : QStringLiteral("no"));
        }
        lines << fields.join(QLatin1Char(','));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
