/*
 * Runs the tool as a direct child process, with paths passed through unchanged.
 */
#include "HostTool.h"

#include <QProcess>

bool runHostTool(const QString& program, const QStringList& arguments, QString& output)
{
    QProcess tool;
    tool.start(program, arguments);
    // A non-zero exit code still counts as success, its output returned.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit) {
        output = program + QStringLiteral(" did not run: ") + tool.errorString();
        return false;
    }
    output = QString::fromUtf8(tool.readAllStandardOutput());
    return true;
}

QString hostPath(const QString& path)
{
    return path;
}
