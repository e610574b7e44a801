#include "IniFile.h"

#include "AppError.h"
#include "Convert.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <unistd.h>

namespace {

struct Line
{
    QByteArray text; // without its line end
    QByteArray end;  // "\r\n", "\n" or "" for a last line without one
};

QList<Line> SplitLines(const QByteArray& content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype lf = content.indexOf('\n', start);
        if (lf < 0) {
            lines.append({content.mid(start), QByteArray()});
            break;
        }
        const bool crlf = lf > start && content.at(lf - 1) == '\r';
        lines.append({content.mid(start, lf - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = lf + 1;
    }
    return lines;
}

QByteArray Trimmed(const QByteArray& text)
{
    return TrimBlanks(QString::fromLatin1(text)).toLatin1();
}

// Like the system's profile reader: a value written as "text" or 'text' means text.
QByteArray WithoutQuotes(const QByteArray& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QByteArray& a, const QString& b)
{
    return QString::fromLatin1(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or an empty optional.
bool SectionName(const QByteArray& line, QByteArray& name)
{
    const QByteArray t = Trimmed(line);
    if (!t.startsWith('['))
        return false;
    const qsizetype close = t.indexOf(']');
    name = Trimmed(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

bool KeyValue(const QByteArray& line, QByteArray& key, QByteArray& value)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = Trimmed(line.left(eq));
    value = Trimmed(line.mid(eq + 1));
    return !key.isEmpty();
}

struct Location
{
    qsizetype sectionLine = -1; // index of the section header
    qsizetype keyLine = -1;     // index of the key's line
    qsizetype lastEntry = -1;   // last non-blank line that belongs to the section
};

Location Find(const QList<Line>& lines, const QString& section, const QString& key)
{
    Location where;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray name;
        if (SectionName(lines[i].text, name)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = SameName(name, section);
            if (inSection) {
                where.sectionLine = i;
                where.lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!Trimmed(lines[i].text).isEmpty())
            where.lastEntry = i;
        QByteArray k, v;
        if (where.keyLine < 0 && KeyValue(lines[i].text, k, v) && SameName(k, key))
            where.keyLine = i;
    }
    return where;
}

// A pipe or a device of that name counts as no settings file: start-up must not wait for it.
QByteArray ReadAll(const QString& fileName, bool* exists = nullptr)
{
    int error = 0;
    const int fd = openRegularFileForReading(fileName, error);
    QFile file;
    const bool ok = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (fd >= 0 && !ok)
        ::close(fd);
    if (exists)
        *exists = ok;
    return ok ? file.readAll() : QByteArray();
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QList<Line> lines = SplitLines(ReadAll(fileName_));
    const Location where = Find(lines, section, key);
    if (where.keyLine < 0)
        return defaultValue;
    QByteArray k, value;
    KeyValue(lines[where.keyLine].text, k, value);
    return QString::fromLatin1(WithoutQuotes(value).left(MaxValueLength));
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    return TryStrToInt(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QByteArray IniFile::WithValue(const QByteArray& content, const QString& section, const QString& key,
                              const QString& value)
{
    QList<Line> lines = SplitLines(content);
    const QByteArray entry = key.toLatin1() + '=' + value.toLatin1();
    const Location where = Find(lines, section, key);
    if (where.keyLine >= 0) {
        lines[where.keyLine].text = entry;
    } else if (where.sectionLine >= 0) {
        lines.insert(where.lastEntry + 1, {entry, "\r\n"});
    } else {
        lines.append({'[' + section.toLatin1() + ']', "\r\n"});
        lines.append({entry, "\r\n"});
    }
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i].text;
        // A last line that had no line end gets one when something follows it.
        out += lines[i].end.isEmpty() && i + 1 < lines.size() ? QByteArray("\r\n") : lines[i].end;
    }
    return out;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    bool exists = false;
    const QByteArray content = ReadAll(fileName_, &exists);
    const QFileInfo info(fileName_);
    if (info.exists() && (!exists || !info.isWritable()))
        throw AppError::UnableToWrite(fileName_);
    // Written beside the old file and renamed over it, so a failed write keeps the old settings.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError::UnableToWrite(fileName_);
    const QByteArray updated = WithValue(content, section, key, value);
    if (file.write(updated) != updated.size() || !file.commit())
        throw AppError::UnableToWrite(fileName_);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}
