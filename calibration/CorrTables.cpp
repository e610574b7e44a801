/*
 * Turns the calibration points of each ADC channel into a correction row and writes it out twice,
 * as a plain listing and as an assembler include. calcCorrectionTables drives the run: it
 * collects, checks and sorts a channel's points, has the row computed, then hands it to the text
 * builders and the writers. The text functions only build bytes, so the file contents can be had
 * without touching the disk. Message boxes appear along the way, so the run waits on the
 * technician.
 */
#include "CorrTables.h"

#include "AppError.h"
#include "CheckedFile.h"
#include "Convert.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// A comment with the ampere before every tenth entry, to find one's way in the table.
constexpr int CommentEvery = 10;
// The byte's sign bit in the firmware's sign-magnitude code.
constexpr int SignBit = 0x80;

QByteArray latin1(const QString& text)
{
    return text.toLatin1();
}

// Listing and include failures are shown and the run goes on: the other files are still
// worth having.
bool writeOrReport(const QString& fileName, const QByteArray& text)
{
    try {
        replaceFileChecked(fileName, text);
        return true;
    } catch (const AppError& error) {
        errorBox(error.message());
        return false;
    }
}

} // namespace

QString corrTableIncName(int n)
{
    return format("corrtable%d.inc", n);
}

QString corrListingName(const QString& programName, int n)
{
    return programName + QString::number(n) + QStringLiteral(".inc");
}

QString corrTableIncFileName(const ProgramPaths& paths, int n)
{
    return paths.dataDir() + corrTableIncName(n);
}

QString corrListingFileName(const ProgramPaths& paths, int n)
{
    return paths.dataDir() + corrListingName(paths.name, n);
}

// Zero and positive entries pass unchanged, and a negative one becomes 128 plus its magnitude: -5
// gives 128 - (-5) = 133. The result fits a byte for entries from -127 to 127.
int signMagnitudeCode(int entry)
{
    return entry >= 0 ? entry : SignBit - entry;
}

QByteArray corrTableIncText(int n, const CorrTableRow& row)
{
    // addwf adds the index to the low program counter byte, so the first retlw must follow it
    // directly. The comment lines between entries take up no program memory.
    QByteArray text = latin1(format("corrtablecompute%d\r\n     addwf PCL,F\r\ncorrtable%d\r\n", n, n));
    for (int i = 0; i < CorrTableEntries; ++i) {
        if (i % CommentEvery == 0)
            text += latin1(format("; %d\r\n", i));
        text += latin1(format("     retlw .%d\r\n", signMagnitudeCode(row[i])));
    }
    text += "\r\n";
    // At this point $-1 is the address of the last retlw. Its high byte must match that of the
    // first, because the computed jump carries nothing into the high byte.
    text += latin1(format(" IF ((HIGH ($-1)) != (HIGH (corrtable%d)))\r\n", n));
    text += "  ERROR \"TABLE CROSSES PAGE BOUNDARY!\"\r\n";
    text += " ENDIF";
    return text;
}

QByteArray corrListingText(const CorrectionRow& row)
{
    return latin1(row.amperesLine) + "\r\n" + latin1(row.correctionsLine);
}

void writeCorrTableInc(const ProgramPaths& paths, uint8_t n, const CorrTableRow& row)
{
    const QString fileName = corrTableIncFileName(paths, n);
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isDir()) {
        // Asked before writing, since replaceFileChecked deletes the old file first.
        if (askYesNo(QStringLiteral("Overwrite file ") + fileName + QStringLiteral("?")) != IDYES)
            return;
    }
    if (writeOrReport(fileName, corrTableIncText(n, row)))
        infoBox(QStringLiteral("File ") + fileName + QStringLiteral(" created!"));
}

CorrectionTables calcCorrectionTables(const ProgramPaths& paths,
                                      const std::function<tiarray(int column)>& collectPoints)
{
    CorrectionTables tables{};
    // The count runs over the whole run, so a later channel repeats the total so far.
    int saturations = 0;
    for (int n = 1; n <= CorrChannels; ++n) {
        tiarray points = collectPoints(channelColumn(n));
        if (points.size() < 2) {
            infoBox(format("Nothing to do for ADC%d", n));
            continue;
        }
        // Sorting puts the lowest current in front, so the 0 A check needs to look only there.
        sortPoints(points, SortByCurrent);
        if (points.front().I != 0) {
            errorBox(format("Missing ADC%d value for 0 A!", n));
            continue;
        }
        const CorrectionRow row = computeCorrectionRow(points);
        std::copy(row.entries.begin(), row.entries.end(), tables[n - 1].begin());
        saturations += row.saturations;
        if (saturations > 0)
            errorBox(format("Correction exceeded max value 127! (%dx)", saturations));
        writeOrReport(corrListingFileName(paths, n), corrListingText(row));
        writeCorrTableInc(paths, static_cast<uint8_t>(n), tables[n - 1]);
    }
    return tables;
}
