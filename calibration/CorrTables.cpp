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

QByteArray Latin1(const QString& text)
{
    return text.toLatin1();
}

// Listing and include failures are shown and the run goes on: the other files are still
// worth having.
bool WriteOrReport(const QString& fileName, const QByteArray& text)
{
    try {
        ReplaceFileChecked(fileName, text);
        return true;
    } catch (const AppError& error) {
        ErrorBox(error.Message());
        return false;
    }
}

} // namespace

QString CorrTableIncFileName(const ProgramPaths& paths, int n)
{
    return paths.dataDir() + Format("corrtable%d.inc", n);
}

QString CorrListingFileName(const ProgramPaths& paths, int n)
{
    return paths.dataDir() + paths.name + QString::number(n) + QStringLiteral(".inc");
}

int SignMagnitudeCode(int entry)
{
    return entry >= 0 ? entry : SignBit - entry;
}

QByteArray CorrTableIncText(int n, const CorrTableRow& row)
{
    QByteArray text = Latin1(Format("corrtablecompute%d\r\n     addwf PCL,F\r\ncorrtable%d\r\n", n, n));
    for (int i = 0; i < CorrTableEntries; ++i) {
        if (i % CommentEvery == 0)
            text += Latin1(Format("; %d\r\n", i));
        text += Latin1(Format("     retlw .%d\r\n", SignMagnitudeCode(row[i])));
    }
    text += "\r\n";
    text += Latin1(Format(" IF ((HIGH ($-1)) != (HIGH (corrtable%d)))\r\n", n));
    text += "  ERROR \"TABLE CROSSES PAGE BOUNDARY!\"\r\n";
    text += " ENDIF";
    return text;
}

QByteArray CorrListingText(const CorrectionRow& row)
{
    return Latin1(row.amperesLine) + "\r\n" + Latin1(row.correctionsLine);
}

void WriteCorrTableInc(const ProgramPaths& paths, uint8_t n, const CorrTableRow& row)
{
    const QString fileName = CorrTableIncFileName(paths, n);
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isDir()) {
        if (AskYesNo(QStringLiteral("Overwrite file ") + fileName + QStringLiteral("?")) != IDYES)
            return;
    }
    if (WriteOrReport(fileName, CorrTableIncText(n, row)))
        InfoBox(QStringLiteral("File ") + fileName + QStringLiteral(" created!"));
}

CorrectionTables CalcCorrectionTables(const ProgramPaths& paths,
                                      const std::function<tiarray(int column)>& collectPoints)
{
    CorrectionTables tables{};
    // The count runs over the whole run, so a later channel repeats the total so far.
    int saturations = 0;
    for (int n = 1; n <= CorrChannels; ++n) {
        tiarray points = collectPoints(ChannelColumn(n));
        if (points.size() < 2) {
            InfoBox(Format("Nothing to do for ADC%d", n));
            continue;
        }
        SortPoints(points, SortByCurrent);
        if (points.front().I != 0) {
            ErrorBox(Format("Missing ADC%d value for 0 A!", n));
            continue;
        }
        const CorrectionRow row = ComputeCorrectionRow(points);
        std::copy(row.entries.begin(), row.entries.end(), tables[n - 1].begin());
        saturations += row.saturations;
        if (saturations > 0)
            ErrorBox(Format("Correction exceeded max value 127! (%dx)", saturations));
        WriteOrReport(CorrListingFileName(paths, n), CorrListingText(row));
        WriteCorrTableInc(paths, static_cast<uint8_t>(n), tables[n - 1]);
    }
    return tables;
}
