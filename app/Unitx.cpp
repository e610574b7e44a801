/*
 * Holds the program's name and directory, a few file and timing helpers, and short calls for boxes
 * and beeps. InitProgramPaths() has to run before ProgramName and ProgramDir are used, as both
 * start empty. The box functions add a caption and pass the text to whichever user interface is
 * installed at that moment, returning its button number where there is a question.
 */
#include "Unitx.h"

#include "SystemText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString ProgramName;
QString ProgramDir;

namespace {

constexpr int DelayPassMs = 100;

} // namespace

ProgramPaths SplitProgramPath(const QString& absolutePath)
{
    // "/opt/tool/cal.v2.exe" gives "cal.v2" and "/opt/tool/". Without a slash the index is -1, so
    // the whole text is the name and the directory is empty.
    const qsizetype separator = absolutePath.lastIndexOf(QLatin1Char('/'));
    QString name = absolutePath.mid(separator + 1).left(MaxPathText);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString dir = absolutePath.left(separator + 1).left(MaxPathText);
    return {name, dir};
}

void InitProgramPaths(const QString& executablePath)
{
    const ProgramPaths paths = SplitProgramPath(executablePath);
    ProgramName = paths.name;
    ProgramDir = paths.dir;
}

void AppendToFile(const QByteArray& text, const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return; // missing directory, no rights, a directory of that name: left alone
    if (!WriteAllBytes(fd, text))
        MessageBeep();
    // close() may be the first to report a failed write, so its result is checked too.
    if (::close(fd) != 0)
        MessageBeep();
}

void WriteNewFile(const QByteArray& text, const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // A missing file must not count as a failed delete, so unlink() is tried only on one that
    // exists.
    if (::access(path.constData(), F_OK) == 0 && ::unlink(path.constData()) != 0)
        return; // the old file stays as it was
    AppendToFile(text, fileName);
}

QString ByteToBits(uint8_t b)
{
    QString bits(8, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // 0x05 sets positions 5 and 7, giving "00000101".
        if (b & (0x80 >> i))
            bits[i] = QLatin1Char('1');
    }
    return bits;
}

void Delay(int ms)
{
    // A deadline of -1 would never expire, so negative values become 0 and return at once.
    // Delay(250) makes three passes, about 300 ms or more.
    QDeadlineTimer deadline(ms > 0 ? ms : 0);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(DelayPassMs);
    }
}

void MessageBeep()
{
    CurrentUserInterface().Beep();
}

void InfoBox(const QString& text)
{
    CurrentUserInterface().MessageBox(BoxKind::Info, QStringLiteral("Information"), text);
}

void ErrorBox(const QString& text)
{
    CurrentUserInterface().MessageBox(BoxKind::Error, QStringLiteral("Error"), text);
}

int AskYesNo(const QString& text)
{
    return CurrentUserInterface().MessageBox(BoxKind::YesNo, QStringLiteral("Question"), text);
}

int AskYesNoCancel(const QString& text)
{
    return CurrentUserInterface().MessageBox(BoxKind::YesNoCancel, QStringLiteral("Question"), text);
}
