#include "SavFile.h"

#include "AppError.h"
#include "CheckedFile.h"
#include "Convert.h"

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Cuts a file into lines as its bytes arrive, so that only the lines the grid takes are read,
// and stops at the first line longer than any cell text.
class SavLineSplitter
{
public:
    explicit SavLineSplitter(int maxLines) : maxLines(maxLines) {}

    // False once no more bytes are wanted: the lines are complete or one is too long.
    bool Take(QByteArrayView bytes)
    {
        for (const char c : bytes) {
            if (!Wanted())
                break;
            if (afterCr) {
                afterCr = false;
                if (c == LF)
                    continue;
            }
            if (c == CR) {
                EndLine();
                afterCr = true;
            } else if (line.size() == MaxSavLineLength) {
                tooLongLine = static_cast<int>(lines.size()) + 1;
            } else {
                line.append(c);
            }
        }
        return Wanted();
    }

    // At the end of the file: a last line without CR LF counts too.
    QStringList Finish()
    {
        if (Wanted() && !line.isEmpty())
            EndLine();
        return lines;
    }

    // The number, from 1, of the first line that is too long; 0 when none is.
    int TooLongLine() const { return tooLongLine; }

private:
    bool Wanted() const { return tooLongLine == 0 && lines.size() < maxLines; }
    void EndLine()
    {
        lines.append(QString::fromLatin1(line));
        line.clear();
    }

    const int maxLines;
    QStringList lines;
    QByteArray line;
    bool afterCr = false;
    int tooLongLine = 0;
};

QString TooLongText(int line)
{
    return Format("line %d is longer than %d characters", line, MaxSavLineLength);
}

} // namespace

QByteArray SavText(const QStringList& cells)
{
    QByteArray text;
    for (const QString& cell : cells)
        text += cell.toLatin1() + "\r\n";
    return text;
}

QStringList ReadSavLines(const QByteArray& content, int maxLines)
{
    SavLineSplitter splitter(maxLines);
    splitter.Take(content);
    const QStringList lines = splitter.Finish();
    if (splitter.TooLongLine() != 0)
        throw AppError(TooLongText(splitter.TooLongLine()));
    return lines;
}

void SaveSavFile(const QString& fileName, const QByteArray& text)
{
    ReplaceFileSafely(fileName, text);
}

QStringList LoadSavFile(const QString& fileName, int maxLines)
{
    SavLineSplitter splitter(maxLines);
    ReadFileChecked(fileName, [&splitter](QByteArrayView bytes) { return splitter.Take(bytes); });
    const QStringList lines = splitter.Finish();
    if (splitter.TooLongLine() != 0)
        throw AppError(fileName + QStringLiteral(": ") + TooLongText(splitter.TooLongLine()));
    return lines;
}
