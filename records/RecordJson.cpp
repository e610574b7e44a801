/*
 * Converts a record to JSON and back. Writing goes through recordJsonObject, which puts together
 * the settings, points and channels and calls itself for the as-found record inside an as-left
 * one. Reading takes the texts, settings, currents, readings and spreads from the file, has
 * summarizeRecord work out deviations and verdicts, and then adds the stored corrections and
 * saturations. The keys are literals written out in both directions, so renaming one means
 * changing both.
 */
#include "RecordJson.h"

#include "Deviation.h"
#include "RecordCsv.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

namespace {

template <typename T> QJsonValue optionalValue(const std::optional<T>& value)
{
    // An absent value is written as null rather than left out, so that an array's index keeps
    // naming the same channel.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The same three decimals as the CSV, as a number.
QJsonValue deviationValue(const std::optional<double>& deviation)
{
    // Going through the text takes over its rounding, with the additional decimals it uses near
    // the limit: 0.5004 stays 0.5004 and does not become 0.5.
    return deviation ? QJsonValue(deviationText(*deviation).toDouble()) : QJsonValue(QJsonValue::Null);
}

QJsonArray pointsArray(const CalibrationRecord& record)
{
    QJsonArray points;
    for (const RecordPoint& point : record.points) {
        QJsonArray readings, spreads, deviations, within;
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            readings << optionalValue(point.reading[channel]);
            spreads << optionalValue(point.spread[channel]);
            deviations << deviationValue(point.deviation[channel]);
            // within is true for a channel without a reading too; null keeps that from looking
            // like a judged point.
            within << (point.reading[channel] ? QJsonValue(point.within[channel])
                                              : QJsonValue(QJsonValue::Null));
        }
        points << QJsonObject{
            {QStringLiteral("row"), point.row},        {QStringLiteral("current"), point.amps},
            {QStringLiteral("adc"), readings},         {QStringLiteral("spread"), spreads},
            {QStringLiteral("deviation"), deviations}, {QStringLiteral("within"), within}};
    }
    return points;
}

QJsonArray channelsArray(const CalibrationRecord& record)
{
    QJsonArray channels;
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        const RecordChannel& summary = record.channels[channel];
        // null tells a channel whose corrections were not computed from one whose entries are all
        // 0.
        QJsonValue corrections(QJsonValue::Null);
        if (summary.corrections) {
            QJsonArray entries;
            for (const int entry : *summary.corrections)
                entries << entry;
            corrections = entries;
        }
        QJsonObject object{{QStringLiteral("channel"), QStringLiteral("ADC%1").arg(channel + 1)},
                           {QStringLiteral("points"), summary.points},
                           {QStringLiteral("outside"), summary.outside},
                           {QStringLiteral("corrections"), corrections},
                           {QStringLiteral("saturations"), summary.saturations}};
        // Without points, outside is 0 and would come out as PASS, so the verdict is null where
        // nothing was judged.
        if (summary.points > 0) {
            object.insert(QStringLiteral("largestDeviation"),
                          deviationText(summary.largestDeviation).toDouble());
            object.insert(QStringLiteral("verdict"),
                          summary.outside == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
        } else {
            object.insert(QStringLiteral("largestDeviation"), QJsonValue(QJsonValue::Null));
            object.insert(QStringLiteral("verdict"), QJsonValue(QJsonValue::Null));
        }
        channels << object;
    }
    return channels;
}

} // namespace

QString isoDateTimeWithOffset(const QDateTime& dateTime)
{
    // The offset is in seconds. The sign comes from the offset itself and the digits from its
    // absolute value: -12600 gives 210 minutes and so "-03:30". Dividing the signed value would
    // put a minus into both parts.
    const int offset = dateTime.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString verdictText(const CalibrationRecord& record)
{
    // The list of records builds the same wording from the JSON's verdict and pointsOutside, so a
    // change here needs the same change in readSummary.
    const int outside = record.pointsOutside();
    if (outside == 0)
        return QStringLiteral("PASS");
    return outside == 1 ? QStringLiteral("FAIL (1 point outside)")
                        : QStringLiteral("FAIL (%1 points outside)").arg(outside);
}

QJsonObject recordJsonObject(const CalibrationRecord& record)
{
    QJsonObject settings{{QStringLiteral("Samples"), record.samples},
                         {QStringLiteral("MaxSpread"), record.maxSpread}};
    // The key is left out, not set to null, when no source was used: recordFromJson asks only
    // whether it is there, and would read a null as 0 ms.
    if (record.settleMs)
        settings.insert(QStringLiteral("Settle"), *record.settleMs);
    // The list of records picks its columns out of this top level by key, without a full parse. It
    // leaves out a file whose dateTime is invalid or whose verdict is empty.
    QJsonObject object{
        {QStringLiteral("serial"), record.fields.serial},
        {QStringLiteral("recordNumber"), record.recordNumber},
        {QStringLiteral("kind"), recordKindText(record.fields.kind)},
        {QStringLiteral("device"), record.fields.device},
        {QStringLiteral("technician"), record.fields.technician},
        {QStringLiteral("referenceInstrument"), record.fields.referenceInstrument},
        {QStringLiteral("referenceDue"), record.fields.referenceDue},
        {QStringLiteral("remarks"), record.fields.remarks},
        {QStringLiteral("dateTime"), isoDateTimeWithOffset(record.taken)},
        {QStringLiteral("program"), record.programName},
        {QStringLiteral("version"), record.programVersion},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("plan"), record.plan.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(record.plan)},
        {QStringLiteral("limitAmps"), DeviationLimitAmps},
        {QStringLiteral("verdict"), record.passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
        {QStringLiteral("pointsOutside"), record.pointsOutside()},
        {QStringLiteral("points"), pointsArray(record)},
        {QStringLiteral("channels"), channelsArray(record)},
    };
    // An as-left record has this key even when there is no as-found one, then as null.
    // recordFromJson does not read it, so asFound is empty in a record read back.
    if (record.fields.kind == RecordKind::AsLeft)
        object.insert(QStringLiteral("asFound"), record.asFound ? QJsonValue(recordJsonObject(*record.asFound))
                                                                : QJsonValue(QJsonValue::Null));
    return object;
}

std::optional<CalibrationRecord> recordFromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CalibrationRecord record;
    // A key that is missing or holds no string gives an empty text; a plan written as null comes
    // back as no plan that way.
    const auto text = [&object](const char* key) { return object.value(QLatin1String(key)).toString(); };
    record.fields.serial = text("serial");
    record.fields.kind = recordKindFromText(text("kind")).value_or(RecordKind::AsFound);
    record.fields.device = text("device");
    record.fields.technician = text("technician");
    record.fields.referenceInstrument = text("referenceInstrument");
    record.fields.referenceDue = text("referenceDue");
    record.fields.remarks = text("remarks");
    record.recordNumber = text("recordNumber");
    record.plan = text("plan");
    record.programName = text("program");
    record.programVersion = text("version");
    record.taken = QDateTime::fromString(text("dateTime"), Qt::ISODate);
    // A valid time and an array of points are required; a missing text or setting just stays empty
    // or 0.
    if (!record.taken.isValid())
        return std::nullopt;
    const QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    record.samples = settings.value(QStringLiteral("Samples")).toInt();
    record.maxSpread = settings.value(QStringLiteral("MaxSpread")).toInt();
    if (settings.contains(QStringLiteral("Settle")))
        record.settleMs = settings.value(QStringLiteral("Settle")).toInt();

    const QJsonValue points = object.value(QStringLiteral("points"));
    if (!points.isArray())
        return std::nullopt;
    for (const QJsonValue value : points.toArray()) {
        const QJsonObject point = value.toObject();
        const QJsonValue amps = point.value(QStringLiteral("current"));
        const QJsonArray readings = point.value(QStringLiteral("adc")).toArray();
        const QJsonArray spreads = point.value(QStringLiteral("spread")).toArray();
        // One malformed point refuses the whole record, since dropping it would change the counts
        // and perhaps the verdict. An entry that is no object turns into an empty one and fails
        // here as well.
        if (!amps.isDouble() || readings.size() != PhaseChannels)
            return std::nullopt;
        RecordPoint read;
        read.row = point.value(QStringLiteral("row")).toInt();
        read.amps = amps.toDouble();
        // The file holds the current only as a number, so a current typed as "5.0" comes back as
        // "5".
        read.currentText = numberText(read.amps);
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            // A null leaves the reading empty, whereas 0 is a reading like any other. Spreads are
            // less strict: an array of the wrong length leaves them empty without refusing the
            // record.
            if (readings[channel].isDouble())
                read.reading[channel] = readings[channel].toInt();
            if (spreads.size() == PhaseChannels && spreads[channel].isDouble())
                read.spread[channel] = spreads[channel].toInt();
        }
        record.points.push_back(read);
    }
    // Deviations and verdicts from the readings themselves rather than from their rounded text.
    summarizeRecord(record);
    // This has to follow the points, as corrections and saturations cannot be worked out by
    // summarizeRecord, which leaves both alone. The listing lines in table are not part of the
    // JSON, so table stays empty.
    const QJsonArray channels = object.value(QStringLiteral("channels")).toArray();
    for (int channel = 0; channel < PhaseChannels && channel < channels.size(); ++channel) {
        const QJsonObject summary = channels[channel].toObject();
        const QJsonValue corrections = summary.value(QStringLiteral("corrections"));
        // A list of another length is passed over whole; filling it up would make missing entries
        // look like computed zeros.
        if (corrections.isArray() && corrections.toArray().size() == CorrectedAmperes) {
            std::array<int, CorrectedAmperes> entries{};
            for (int a = 0; a < CorrectedAmperes; ++a)
                entries[a] = corrections.toArray()[a].toInt();
            record.channels[channel].corrections = entries;
        }
        record.channels[channel].saturations = summary.value(QStringLiteral("saturations")).toInt();
    }
    return record;
}

QByteArray recordJson(const CalibrationRecord& record)
{
    return QJsonDocument(recordJsonObject(record)).toJson(QJsonDocument::Indented);
}
