/*
 * Works out where the program's side files go. locateProgram() splits the executable's path, finds
 * out whether its folder may be written to, and then either leaves both fallbacks empty or points
 * them into the user's folders. An empty fallback stands for the program's own folder, and
 * createFallbackFolders() skips it. Locating does not create the fallback folders, so
 * createFallbackFolders() has to run before files are written there.
 */
#include "ProgramPaths.h"

#include <QDir>

ProgramPaths splitProgramPath(const QString& absolutePath)
{
    // /opt/lab/tool.v2.bin gives the name tool.v2 and the dir /opt/lab/. Without a slash the index
    // is -1, so the whole text is taken for the name and dir is empty.
    const qsizetype separator = absolutePath.lastIndexOf(QLatin1Char('/'));
    QString name = absolutePath.mid(separator + 1).left(MaxPathText);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString dir = absolutePath.left(separator + 1).left(MaxPathText);
    return {name, dir, {}, {}};
}

namespace {

QString withoutTrailingSlashes(QString path)
{
    // The size test keeps a lone / from being cut to nothing.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString xdgFolder(const QString& variable, const QString& home, const QString& fallback)
{
    // A relative value is invalid by the base-directory rules and would depend on the working folder.
    if (variable.startsWith(QLatin1Char('/')))
        return withoutTrailingSlashes(variable);
    return withoutTrailingSlashes(home) + fallback;
}

} // namespace

UserFolders userFoldersFrom(const QString& home, const QString& xdgConfigHome, const QString& xdgDataHome)
{
    return {xdgFolder(xdgConfigHome, home, QStringLiteral("/.config")),
            xdgFolder(xdgDataHome, home, QStringLiteral("/.local/share"))};
}

bool writesBesideProgram(bool programDirWritable)
{
    return programDirWritable;
}

ProgramPaths withFallbackFolders(ProgramPaths paths, bool writeBeside, const UserFolders& folders)
{
    if (writeBeside) {
        paths.settingsFallback.clear();
        paths.dataFallback.clear();
    } else {
        paths.settingsFallback = folders.configHome + QStringLiteral("/velmira/");
        paths.dataFallback = folders.dataHome + QStringLiteral("/velmira/");
    }
    return paths;
}

ProgramPaths locateProgram(const QString& absoluteExecutablePath)
{
    const ProgramPaths paths = splitProgramPath(absoluteExecutablePath);
#ifdef VELMIRA_PACKAGED
    // The package manager owns /usr/bin: not even root may leave settings or data there, or a
    // removal would leave them behind and an upgrade could clash with them.
    constexpr bool sideFilesBesideProgram = false;
#else
    constexpr bool sideFilesBesideProgram = true;
#endif
    // A packaged build skips the folder check altogether; an empty dir is checked as the root.
    const bool writable =
        sideFilesBesideProgram && programFolderWritable(paths.dir.isEmpty() ? QStringLiteral("/") : paths.dir);
    ProgramPaths located = withFallbackFolders(paths, writesBesideProgram(writable), userFoldersFromEnvironment());
    located.readsBesideProgram = sideFilesBesideProgram;
    return located;
}

bool createFallbackFolders(const ProgramPaths& paths)
{
    bool created = true;
    // One failure does not end the loop, so the other folder is still tried.
    for (const QString& folder : {paths.settingsFallback, paths.dataFallback}) {
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            created = false;
    }
    return created;
}
