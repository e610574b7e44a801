/*
 * Names a record's files and puts them on disk as one group. The bytes first go under temporary
 * names in the target folder; then the final names are given one by one, and a taken name sends
 * the whole set on to the next numbered stem. Paths are joined without adding a separator, so a
 * folder passed in has to end with one. Failures leave as AppError, with errno copied before any
 * cleanup call can change it.
 */
#include "RecordFiles.h"

#include "AppError.h"
#include "FileCalls.h"
#include "RecordJson.h"
#include "RecordList.h"
#include "SystemText.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <unistd.h>

namespace {

// More records of one device in one second than this means something is wrong.
constexpr int MaxStemTries = 1000;
constexpr int TemporaryNameTries = 16;

[[noreturn]] void fail(const QString& name, int err)
{
    throw AppError(name + QStringLiteral(": ") + systemErrorText(err));
}

void makeFolder(const QString& folder)
{
    // Creating first and looking only afterwards leaves no gap between a test and the call in
    // which another instance could make the folder.
    if (createFolder(folder))
        return;
    const int err = errno;
    if (err != EEXIST)
        fail(folder, err);
    // A file in the folder's place.
    if (!QFileInfo(folder).isDir())
        fail(folder, ENOTDIR);
}

// The bytes on disk under a temporary name of their own.
QString writeTemporary(const QString& folder, const QString& finalName, const QByteArray& bytes)
{
    QString temporary;
    int fd = -1;
    int err = EEXIST;
    // Only a name already taken is worth another random one; any other error ends the loop at
    // once. err starts as EEXIST so that the first pass runs.
    for (int attempt = 0; fd < 0 && err == EEXIST && attempt < TemporaryNameTries; ++attempt) {
        temporary = folder + QStringLiteral(".record-") +
                    QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
        fd = openFileForWriting(temporary, CreateMode::Exclusive);
        err = errno;
    }
    if (fd < 0)
        fail(finalName, err);
    // The sync comes before the caller gives the file its final name. errno is copied before
    // close, which may overwrite it. A failing close counts as a failed write, but after a failed
    // write or sync the earlier error is kept, as it names the cause.
    const bool written = writeAllBytes(fd, bytes) && syncFile(fd);
    err = errno;
    if (::close(fd) != 0 && written)
        err = errno;
    else if (written)
        return temporary;
    removeFile(temporary);
    fail(finalName, err);
}

} // namespace

QString recordsFolder(const QString& dataDir)
{
    return dataDir + QStringLiteral("records/");
}

QString deviceFileName(const QString& device)
{
    QString name;
    // Each character left by the cut gives exactly one ASCII character, so the name stays within
    // MaxStemNameLength bytes as well: "Pump A/3" becomes "Pump_A_3".
    for (const QChar c : device.left(MaxStemNameLength))
        name += isPlainNameCharacter(c.unicode()) ? c : QLatin1Char('_');
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("device") : name;
}

QString recordStem(const QString& device, const QDateTime& taken)
{
    return deviceFileName(device) + QLatin1Char('-') + taken.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

std::optional<CalibrationRecord> readRecordFile(const QString& jsonFile)
{
    const std::optional<QByteArray> bytes = recordJsonBytes(jsonFile);
    return bytes ? recordFromJson(*bytes) : std::nullopt;
}

QString nextRecordNumber(const std::vector<RecordSummary>& records, const QString& folder, const QString& serial,
                         const QDate& day)
{
    const QString prefix = serial + QLatin1Char('-') + day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    // "<serial>-<YYYYMMDD>-<HHMMSS>" with the "-2" of a second record of that second.
    const QRegularExpression stem(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                  QStringLiteral("\\d{6}(-\\d+)?\\.json$"));
    // The wildcard also lets through a longer serial number that happens to begin like this
    // prefix; the expression asks for the six digits of the time right after it. With three
    // matching files and 2 as the highest number in the list, the result ends in 4.
    int highest = 0;
    for (const QString& name : QDir(folder).entryList({prefix + QStringLiteral("*.json")}, QDir::Files)) {
        if (stem.match(name).hasMatch())
            ++highest;
    }
    for (const RecordSummary& record : records) {
        if (!record.recordNumber.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = record.recordNumber.mid(prefix.size()).toInt(&ok);
        if (ok)
            highest = std::max(highest, n);
    }
    return prefix + QString::number(highest + 1);
}

QString writeRecordFiles(const QString& folder, const QString& stem, const std::vector<RecordFile>& files)
{
    makeFolder(folder);
    // The guard holds the list by reference, so a throw at the third file still removes the first
    // two. A file that fails inside writeTemporary is removed there, as its name never gets into
    // the list.
    std::vector<QString> temporaries;
    const auto removeTemporaries = qScopeGuard([&temporaries] {
        for (const QString& temporary : temporaries)
            removeFile(temporary);
    });
    // The final name is passed only for the error text, which then names the record's file and not
    // a random one.
    for (const RecordFile& file : files)
        temporaries.push_back(writeTemporary(folder, folder + stem + file.suffix, file.bytes));
    const bool ownFolder = std::any_of(files.begin(), files.end(), [](const RecordFile& file) {
        return file.suffix.startsWith(QLatin1Char('/'));
    });

    for (int n = 1; n <= MaxStemTries; ++n) {
        const QString candidate = folder + (n == 1 ? stem : stem + QStringLiteral("-%1").arg(n));
        // Making the record's folder claims the stem: a second record of this second, even from
        // another instance of the tool, takes the next.
        if (ownFolder && !createFolder(candidate)) {
            const int err = errno;
            if (err == EEXIST)
                continue;
            fail(candidate, err);
        }
        std::vector<QString> named;
        // The files go before their folder, which can be removed only once it is empty.
        const auto unname = [&named, &candidate, ownFolder] {
            for (auto name = named.rbegin(); name != named.rend(); ++name)
                removeFile(*name);
            if (ownFolder)
                removeEmptyFolder(candidate);
        };
        int err = 0;
        // i outlives the loop so that the error can name the file it stopped at.
        std::size_t i = 0;
        for (; i < files.size(); ++i) {
            const QString name = candidate + files[i].suffix;
            err = giveNameIfFree(temporaries[i], name);
            if (err != 0)
                break;
            named.push_back(name);
        }
        if (err == 0)
            return candidate;
        unname();
        if (err != EEXIST)
            fail(candidate + files[i].suffix, err);
    }
    fail(folder + stem, EEXIST);
}
