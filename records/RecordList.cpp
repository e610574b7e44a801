#include "RecordList.h"

#include "AppError.h"
#include "CheckedFile.h"
#include "RegularFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>


namespace {

// A record's JSON is a few tens of kilobytes, an as-left one about twice that; anything far larger
// is not one.
constexpr qint64 MaxRecordJsonBytes = 4 * 1024 * 1024;

// The index holds a few hundred bytes a record; one far larger was not written by the list.
constexpr qint64 MaxIndexBytes = 256 * 1024 * 1024;
constexpr quint32 IndexMagic = 0x56524c49; // "VRLI"
// Raised whenever what an entry holds changes: an index of another version is read as none.
constexpr quint32 IndexVersion = 1;
constexpr QDataStream::Version IndexStreamVersion = QDataStream::Qt_6_0;

// A FAT stick keeps a file's time in steps of two seconds: a record changed that soon before the
// index was written may show the time it had, so its entry is checked against the file again.
constexpr qint64 FileTimeStepMs = 2000;

// What the folder's directory tells of one JSON file without opening it.
struct JsonFile
{
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0;

    bool operator==(const JsonFile&) const = default;
};

struct IndexEntry
{
    JsonFile file;
    std::optional<RecordSummary> summary; // none: the file is no record, and stays left out
};

// The keys of a record the list shows.
constexpr const char* SummaryKeys[] = {"dateTime",   "verdict", "pointsOutside", "device",
                                       "technician", "serial",  "recordNumber",  "kind"};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

// Just past the string whose opening quote is at at; -1 when it is cut short.
qsizetype stringEnd(QByteArrayView text, qsizetype at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return -1;
}

constexpr std::array<bool, 256> bracketsAndQuotes()
{
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', '[', ']', '{', '}'})
        table[c] = true;
    return table;
}

// Inside an array or object only these matter; the numbers between them are most of a record.
constexpr std::array<bool, 256> BracketOrQuote = bracketsAndQuotes();

// Just past the value starting at at, its arrays and objects passed over by their brackets and
// strings alone; -1 when it is cut short or its brackets do not pair.
qsizetype valueEnd(QByteArrayView text, qsizetype at)
{
    QByteArray closers;
    while (at < text.size()) {
        if (!closers.isEmpty()) {
            while (at < text.size() && !BracketOrQuote[static_cast<unsigned char>(text[at])])
                ++at;
            if (at == text.size())
                return -1;
        }
        const char c = text[at];
        if (c == '"') {
            at = stringEnd(text, at);
            if (at < 0)
                return -1;
            if (closers.isEmpty())
                return at;
            continue;
        }
        if (c == '[' || c == '{') {
            closers.append(c == '[' ? ']' : '}');
        } else if (c == ']' || c == '}') {
            if (closers.isEmpty() || closers.back() != c)
                return closers.isEmpty() ? at : -1;
            closers.chop(1);
            if (closers.isEmpty())
                return at + 1;
        } else if (closers.isEmpty() && (c == ',' || isJsonSpace(c))) {
            return at; // the end of a number, true, false or null
        }
        ++at;
    }
    return -1;
}

// The record's summary keys with their values as one small JSON object, the rest passed over
// without being built: the points and channels, and an as-left record's whole as-found record,
// are most of a record's bytes and all of the time a full parse takes. Empty when the text is
// not one whole JSON object (a half-copied file).
QByteArray summaryJson(QByteArrayView text)
{
    QByteArray summary("{");
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return {};
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}')
        return "{}";
    while (at < text.size() && text[at] == '"') {
        const qsizetype keyStart = at;
        const qsizetype keyEnd = stringEnd(text, at);
        if (keyEnd < 0)
            return {};
        const QByteArrayView key = text.sliced(at + 1, keyEnd - at - 2);
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return {};
        const qsizetype valueStart = skipSpace(text, at + 1);
        const qsizetype end = valueEnd(text, valueStart);
        if (end < 0 || end == valueStart)
            return {};
        if (std::any_of(std::begin(SummaryKeys), std::end(SummaryKeys),
                        [&key](const char* name) { return key == name; })) {
            if (summary.size() > 1)
                summary += ',';
            summary += text.sliced(keyStart, end - keyStart).toByteArray();
        }
        at = skipSpace(text, end);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        else if (at < text.size() && text[at] == '}')
            return skipSpace(text, at + 1) == text.size() ? summary + '}' : QByteArray();
        else
            return {};
    }
    return {};
}

std::optional<RecordSummary> readSummary(const QString& fileName)
{
    const std::optional<QByteArray> bytes = recordJsonBytes(fileName);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(summaryJson(*bytes));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QDateTime taken =
        QDateTime::fromString(object.value(QStringLiteral("dateTime")).toString(), Qt::ISODate);
    const QString verdict = object.value(QStringLiteral("verdict")).toString();
    if (!taken.isValid() || verdict.isEmpty())
        return std::nullopt;
    RecordSummary summary;
    summary.stem = fileName.chopped(5);
    summary.taken = taken;
    summary.device = object.value(QStringLiteral("device")).toString();
    summary.technician = object.value(QStringLiteral("technician")).toString();
    const int outside = object.value(QStringLiteral("pointsOutside")).toInt();
    summary.verdict =
        verdict == QLatin1String("FAIL") && outside > 0
            ? QStringLiteral("FAIL (%1 point%2 outside)").arg(outside).arg(outside == 1 ? "" : "s")
            : verdict;
    summary.serial = object.value(QStringLiteral("serial")).toString();
    summary.recordNumber = object.value(QStringLiteral("recordNumber")).toString();
    summary.kind = object.value(QStringLiteral("kind")).toString();
    return summary;
}

// The *.json files of the folder with their sizes and times; the records' CSV, PDF and table
// folders are passed over by name without a look at them.
std::vector<JsonFile> jsonFiles(const QString& folder)
{
    std::vector<JsonFile> files;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.push_back({info.fileName(), info.size(),
                         info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()});
    }
    return files;
}

struct Index
{
    QHash<QString, IndexEntry> entries;
    qint64 writtenMs = 0; // the index file's own time, on the same clock as the records'
};

QByteArray indexPayload(const std::vector<IndexEntry>& entries)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(IndexStreamVersion);
    out << static_cast<quint32>(entries.size());
    for (const IndexEntry& entry : entries) {
        out << entry.file.name << entry.file.size << entry.file.modifiedMs << entry.summary.has_value();
        if (const auto& s = entry.summary)
            out << s->taken << s->device << s->technician << s->verdict << s->serial << s->recordNumber
                << s->kind;
    }
    return payload;
}

QByteArray payloadHash(const QByteArray& payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Md5);
}

std::optional<QHash<QString, IndexEntry>> parsePayload(const QByteArray& payload, const QString& folder)
{
    QDataStream in(payload);
    in.setVersion(IndexStreamVersion);
    quint32 count = 0;
    in >> count;
    QHash<QString, IndexEntry> entries;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        IndexEntry entry;
        bool isRecord = false;
        in >> entry.file.name >> entry.file.size >> entry.file.modifiedMs >> isRecord;
        if (isRecord) {
            RecordSummary s;
            in >> s.taken >> s.device >> s.technician >> s.verdict >> s.serial >> s.recordNumber >> s.kind;
            s.stem = folder + entry.file.name.chopped(5);
            entry.summary = std::move(s);
        }
        entries.insert(entry.file.name, std::move(entry));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return entries;
}

// The folder's index, or none when there is none or it is damaged or of another version.
std::optional<Index> readIndex(const QString& folder)
{
    QFile file;
    if (!openRegularFile(file, folder + recordIndexFileName()))
        return std::nullopt;
    if (file.size() > MaxIndexBytes)
        return std::nullopt;
    Index index;
    index.writtenMs = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    QDataStream in(&file);
    in.setVersion(IndexStreamVersion);
    quint32 magic = 0, version = 0;
    QByteArray payload, hash;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != IndexMagic || version != IndexVersion)
        return std::nullopt;
    in >> payload >> hash;
    if (in.status() != QDataStream::Ok || !in.atEnd() || hash != payloadHash(payload))
        return std::nullopt;
    auto entries = parsePayload(payload, folder);
    if (!entries)
        return std::nullopt;
    index.entries = std::move(*entries);
    return index;
}

// Written whole beside its name and then given it, so that a list running at the same time
// reads the old index or the new one; the temporary's name is hidden and no "*.json". Failing (a
// read-only folder, a full disk) only costs the next list the time of reading the files again.
void writeIndex(const QString& folder, const std::vector<IndexEntry>& entries)
{
    QByteArray bytes;
    {
        const QByteArray payload = indexPayload(entries);
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(IndexStreamVersion);
        out << IndexMagic << IndexVersion << payload << payloadHash(payload);
    }
    try {
        replaceFileSafely(folder + recordIndexFileName(), bytes);
    } catch (const AppError&) {
    }
}

} // namespace

std::optional<QByteArray> recordJsonBytes(const QString& fileName)
{
    QFile file;
    if (!openRegularFile(file, fileName) || file.size() > MaxRecordJsonBytes)
        return std::nullopt;
    return file.readAll();
}

QString recordIndexFileName()
{
    return QStringLiteral(".index");
}

std::vector<RecordSummary> listRecords(const QString& folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!QFileInfo(prefix).isDir())
        return {};
    const std::vector<JsonFile> files = jsonFiles(prefix);
    std::optional<Index> index = readIndex(prefix);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();

    bool changed = !index || index->entries.size() != static_cast<qsizetype>(files.size());
    std::vector<IndexEntry> entries;
    entries.reserve(files.size());
    for (const JsonFile& file : files) {
        const IndexEntry* known = nullptr;
        if (index) {
            const auto it = index->entries.constFind(file.name);
            if (it != index->entries.constEnd() && it->file == file)
                known = &*it;
        }
        const bool settledBeforeIndex = known && file.modifiedMs + FileTimeStepMs < index->writtenMs;
        if (settledBeforeIndex) {
            entries.push_back(*known);
            continue;
        }
        // A new or changed file, or one too close to the index's time to trust its entry; once it
        // is older than a time step, an index written now will hold it for good.
        entries.push_back({file, readSummary(prefix + file.name)});
        if (!known || file.modifiedMs + FileTimeStepMs < nowMs)
            changed = true;
    }
    // Names of the index that are gone show as a differing count unless as many are new.
    if (changed)
        writeIndex(prefix, entries);

    std::vector<RecordSummary> records;
    records.reserve(entries.size());
    for (IndexEntry& entry : entries) {
        if (entry.summary)
            records.push_back(std::move(*entry.summary));
    }
    // Two records of one second keep the order of their stems, the later "-2" first.
    std::sort(records.begin(), records.end(), [](const RecordSummary& a, const RecordSummary& b) {
        if (a.taken != b.taken)
            return a.taken > b.taken;
        if (a.stem.size() != b.stem.size())
            return a.stem.size() > b.stem.size();
        return a.stem > b.stem;
    });
    return records;
}

std::vector<RecordSummary> recordsMatching(const std::vector<RecordSummary>& records, const QString& filter)
{
    const QString wanted = filter.trimmed();
    std::vector<RecordSummary> shown;
    std::copy_if(records.begin(), records.end(), std::back_inserter(shown),
                 [&wanted](const RecordSummary& record) {
                     return record.serial.contains(wanted, Qt::CaseInsensitive) ||
                            record.device.contains(wanted, Qt::CaseInsensitive);
                 });
    return shown;
}

std::optional<RecordSummary> newestRecord(const std::vector<RecordSummary>& records, const QString& serial,
                                          const QString& kind)
{
    const auto it = std::find_if(records.begin(), records.end(), [&](const RecordSummary& record) {
        return record.serial == serial && record.kind == kind;
    });
    if (it == records.end())
        return std::nullopt;
    return *it;
}
