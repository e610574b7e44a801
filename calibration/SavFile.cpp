#include "SavFile.h"

#include "CheckedFile.h"

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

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
    QStringList lines;
    qsizetype pos = 0;
    while (lines.size() < maxLines && pos < content.size()) {
        const qsizetype cr = content.indexOf(CR, pos);
        if (cr < 0) {
            lines.append(QString::fromLatin1(content.mid(pos)));
            break;
        }
        lines.append(QString::fromLatin1(content.mid(pos, cr - pos)));
        pos = cr + 1;
        if (pos < content.size() && content.at(pos) == LF)
            ++pos;
    }
    return lines;
}

void SaveSavFile(const QString& fileName, const QByteArray& text)
{
    ReplaceFileSafely(fileName, text);
}

QStringList LoadSavFile(const QString& fileName, int maxLines)
{
    return ReadSavLines(ReadFileChecked(fileName), maxLines);
}
