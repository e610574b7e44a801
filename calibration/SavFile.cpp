#include "SavFile.h"

#include "AppError.h"
#include "CalGrid.h"
#include "CheckedFile.h"
#include "Convert.h"

#include <cstring>
#include <utility>

namespace {

constexpr char CR = '\r';
constexpr int CellsPerRow = CalGrid::LastReadingColumn - CalGrid::CurrentColumn + 1;
constexpr char LF = '\n';

// Cuts a file into lines as its bytes arrive, so that only the lines the grid takes are read,
// and stops at the first line longer than any cell text.
class SavLineSplitter
{
public:
    explicit SavLineSplitter(int maxLines) : maxLines(maxLines) {}

    // False once no more bytes are wanted: the lines are complete or one is too long.
    bool take(QByteArrayView bytes)
    {
        // A run of text up to the next CR at a time: a full grid's file is 40000 short lines.
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (p < end && wanted()) {
            if (afterCr) {
                afterCr = false;
                if (*p == LF) {
                    ++p;
                    continue;
                }
            }
            const auto* cr = static_cast<const char*>(std::memchr(p, CR, static_cast<size_t>(end - p)));
            const char* const runEnd = cr ? cr : end;
            if (runEnd - p > MaxSavLineLength - line.size()) {
                tooLongLine_ = static_cast<int>(lines.size()) + 1;
                break;
            }
            if (cr && line.isEmpty()) {
                lines.append(QString::fromLatin1(p, runEnd - p));
            } else {
                line.append(p, runEnd - p);
                if (cr)
                    endLine();
            }
            if (!cr)
                break;
            afterCr = true;
            p = cr + 1;
        }
        return wanted();
    }

    // At the end of the file: a last line without CR LF counts too.
    QStringList finish()
    {
        if (wanted() && !line.isEmpty())
            endLine();
        return lines;
    }

    // The number, from 1, of the first line that is too long; 0 when none is.
    int tooLongLine() const { return tooLongLine_; }

private:
    bool wanted() const { return tooLongLine_ == 0 && lines.size() < maxLines; }
    void endLine()
    {
        lines.append(QString::fromLatin1(line));
        line.clear();
    }

    const int maxLines;
    QStringList lines;
    QByteArray line;
    bool afterCr = false;
    int tooLongLine_ = 0;
};

QString tooLongText(int line)
{
    return format("line %d is longer than %d characters", line, MaxSavLineLength);
}

} // namespace

QByteArray savText(const QStringList& cells)
{
    QByteArray text;
    for (const QString& cell : cells)
        text += cell.toLatin1() + "\r\n";
    return text;
}

QByteArray savText(const CalGrid& grid)
{
    QStringList cells;
    for (int row = 1; row <= grid.dataRows(); ++row) {
        for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col)
            cells << grid.cell(col, row);
    }
    return savText(cells);
}

int savLinesFor(const CalGrid& grid)
{
    return grid.dataRows() * CellsPerRow;
}

void fillGridFromSav(CalGrid& grid, QStringList lines)
{
    for (qsizetype i = 0; i < lines.size() && i < savLinesFor(grid); ++i) {
        const int row = 1 + static_cast<int>(i / CellsPerRow);
        const int col = CalGrid::CurrentColumn + static_cast<int>(i % CellsPerRow);
        grid.setCell(col, row, std::move(lines[i]));
    }
}

QStringList readSavLines(const QByteArray& content, int maxLines)
{
    SavLineSplitter splitter(maxLines);
    splitter.take(content);
    const QStringList lines = splitter.finish();
    if (splitter.tooLongLine() != 0)
        throw AppError(tooLongText(splitter.tooLongLine()));
    return lines;
}

void saveSavFile(const QString& fileName, const QByteArray& text)
{
    replaceFileSafely(fileName, text);
}

QStringList loadSavFile(const QString& fileName, int maxLines)
{
    SavLineSplitter splitter(maxLines);
    readFileChecked(fileName, [&splitter](QByteArrayView bytes) { return splitter.take(bytes); });
    const QStringList lines = splitter.finish();
    if (splitter.tooLongLine() != 0)
        throw AppError(fileName + QStringLiteral(": ") + tooLongText(splitter.tooLongLine()));
    return lines;
}
