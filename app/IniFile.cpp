#include "IniFile.h"

#include "AppError.h"
#include "Convert.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <cerrno>

#include <unistd.h>

namespace {

struct Line
{
    QByteArray text; // without its line end
    QByteArray end;  // "\r\n", "\n" or "" for a last line without one
};

QList<Line> splitLines(const QByteArray& content)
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

QByteArray trimmed(const QByteArray& text)
{
    return trimBlanks(QString::fromLatin1(text)).toLatin1();
}

// Like the system's profile reader: a value written as "text" or 'text' means text.
QByteArray withoutQuotes(const QByteArray& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool sameName(const QByteArray& a, const QString& b)
{
    return QString::fromLatin1(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or an empty optional.
bool sectionName(const QByteArray& line, QByteArray& name)
{
    const QByteArray t = trimmed(line);
    if (!t.startsWith('['))
        return false;
    const qsizetype close = t.indexOf(']');
    name = trimmed(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

bool keyValue(const QByteArray& line, QByteArray& key, QByteArray& value)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = trimmed(line.left(eq));
    value = trimmed(line.mid(eq + 1));
    return !key.isEmpty();
}

struct Location
{
    qsizetype sectionLine = -1; // index of the section header
    qsizetype keyLine = -1;     // index of the key's line
    qsizetype lastEntry = -1;   // last non-blank line that belongs to the section
};

Location find(const QList<Line>& lines, const QString& section, const QString& key)
{
    Location where;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray name;
        if (sectionName(lines[i].text, name)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(name, section);
            if (inSection) {
                where.sectionLine = i;
                where.lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(lines[i].text).isEmpty())
            where.lastEntry = i;
        QByteArray k, v;
        if (where.keyLine < 0 && keyValue(lines[i].text, k, v) && sameName(k, key))
            where.keyLine = i;
    }
    return where;
}

// A pipe or a device of that name counts as no settings file: start-up must not wait for it.
QByteArray readAll(const QString& fileName, bool* exists = nullptr, int* refusal = nullptr)
{
    int error = 0;
    const int fd = openRegularFileForReading(fileName, error);
    if (refusal)
        *refusal = error;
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

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QList<Line> lines = splitLines(readAll(fileName_));
    const Location where = find(lines, section, key);
    if (where.keyLine < 0)
        return defaultValue;
    QByteArray k, value;
    keyValue(lines[where.keyLine].text, k, value);
    return QString::fromLatin1(withoutQuotes(value).left(MaxValueLength));
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    return tryStrToInt(readString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QByteArray IniFile::withValue(const QByteArray& content, const QString& section, const QString& key,
                              const QString& value)
{
    QList<Line> lines = splitLines(content);
    const QByteArray entry = key.toLatin1() + '=' + value.toLatin1();
    const Location where = find(lines, section, key);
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

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    bool exists = false;
    int refusal = 0;
    const QByteArray content = readAll(fileName_, &exists, &refusal);
    const QFileInfo info(fileName_);
    // A device or a pipe by that name is never replaced (on Windows the file information does not
    // see "\\.\pipe\..." names, so the reader's refusal decides).
    if (refusal == NotRegularFile || refusal == EISDIR || (info.exists() && (!exists || !info.isWritable())))
        throw AppError::unableToWrite(fileName_);
    // Written beside the old file and renamed over it, so a failed write keeps the old settings.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError::unableToWrite(fileName_);
    const QByteArray updated = withValue(content, section, key, value);
    if (file.write(updated) != updated.size() || !file.commit())
        throw AppError::unableToWrite(fileName_);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}
