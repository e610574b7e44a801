/*
 * Finds the guardian's program, words start failures and closes the link on destruction; start()
 * and close() are implemented per platform.
 */
#include "GuardianLink.h"

#include <QCoreApplication>

#include <chrono>

namespace {

QString& programOverride()
{
    static QString path;
    return path;
}

} // namespace

QString GuardianLink::program()
{
    // An empty path counts as unset, so setProgram(QString()) restores the default.
    if (!programOverride().isEmpty())
        return programOverride();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + programFileName();
}

void GuardianLink::setProgram(const QString& path)
{
    programOverride() = path;
}

GuardianLink::~GuardianLink()
{
    close(EndLimitMs);
}

qint64 GuardianLink::nowMs()
{
    // Steady, so setting the system clock cannot disturb the sign interval.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString GuardianLink::cannotStartText(const QString& path, const QString& why)
{
    // Both texts go in at once: a "%2" inside path stays as it is.
    return QStringLiteral(
               "the guardian %1 cannot be started (%2); it must lie beside the program. Nothing was sent")
        .arg(path, why);
}
