#include "RecoveryCopy.h"

#include "AppError.h"
#include "SavFile.h"
#include "SystemText.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

namespace {

// A folder full of set-aside copies of one second means something else is wrong.
constexpr int AsideNameTries = 100;

} // namespace

RecoveryCopy::RecoveryCopy(QString folder, QString programName)
    : folder(std::move(folder)), programName(std::move(programName))
{
}

QString RecoveryCopy::fileName() const
{
    return folder + programName + QStringLiteral("-recovery.sav");
}

bool RecoveryCopy::exists() const
{
    return QFileInfo(fileName()).isFile();
}

QDateTime RecoveryCopy::lastWritten() const
{
    const QFileInfo info(fileName());
    return info.isFile() ? info.lastModified() : QDateTime();
}

void RecoveryCopy::write(const QByteArray& text) const
{
    saveSavFile(fileName(), text);
}

bool RecoveryCopy::remove() const
{
    QFile copy(fileName());
    return copy.remove() || !copy.exists();
}

QStringList RecoveryCopy::load(int maxLines) const
{
    return loadSavFile(fileName(), maxLines);
}

QString RecoveryCopy::asideName(const QDateTime& written, int n) const
{
    QString name = folder + programName + QStringLiteral("-recovery-") +
                   written.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (n > 1)
        name += QLatin1Char('-') + QString::number(n);
    return name + QStringLiteral(".sav");
}

QString RecoveryCopy::setAside() const
{
    QFile copy(fileName());
    const QDateTime written = lastWritten();
    for (int n = 1; written.isValid() && n <= AsideNameTries; ++n) {
        const QString aside = asideName(written, n);
        // QFile never renames over an existing file: an older copy set aside is kept, also when
        // another tool sets one aside at the same moment.
        if (copy.rename(aside))
            return aside;
        if (!QFileInfo::exists(aside))
            break;
    }
    throw AppError(fileName() + QStringLiteral(": ") +
                   (written.isValid() ? copy.errorString() : systemErrorText(ENOENT)));
}
