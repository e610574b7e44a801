#include "ProgramPaths.h"

ProgramPaths SplitProgramPath(const QString& absolutePath)
{
    const qsizetype separator = absolutePath.lastIndexOf(QLatin1Char('/'));
    QString name = absolutePath.mid(separator + 1).left(MaxPathText);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString dir = absolutePath.left(separator + 1).left(MaxPathText);
    return {name, dir};
}
