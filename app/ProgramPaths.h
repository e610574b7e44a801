#pragma once

#include <QString>

constexpr int MaxPathText = 255;

// The executable's file name without its last extension, and its directory with a trailing
// separator. Every side file is named from them. The entry point makes one and hands it to the
// windows, which keep a reference to it.
//
// A system-wide install leaves the executable's directory unwritable for the technician; then
// everything the tool writes (the settings it changes, the data files .cur, .sav, .inc) goes to the
// user's own folders instead, under the same names. The settings file beside the executable is still
// read whenever it exists: whoever installed the tool may have set the port there. The two fallbacks
// stay empty while the directory is written to.
struct ProgramPaths
{
    QString name;
    QString dir;
    QString settingsFallback = {};
    QString dataFallback = {};
    // False for the packaged program: nobody keeps a settings file in /usr/bin.
    bool readsBesideProgram = true;

    // The folder of the settings file, with a trailing separator.
    QString settingsDir() const { return settingsFallback.isEmpty() ? dir : settingsFallback; }
    // The folder of the measurement log, the calibration data and the include files.
    QString dataDir() const { return dataFallback.isEmpty() ? dir : dataFallback; }
    // The settings file the tool writes to and reads last.
    QString settingsFile() const { return settingsDir() + name + QStringLiteral(".ini"); }
    // The settings file beside the executable, read first whenever it exists. The same file as
    // settingsFile() unless the install is read-only.
    QString installedSettingsFile() const
    {
        return readsBesideProgram ? dir + name + QStringLiteral(".ini") : settingsFile();
    }
};

// Splits an absolute executable path into the program name and directory.
ProgramPaths splitProgramPath(const QString& absolutePath);

// The user's folders by the XDG base-directory rules: a variable that is unset, empty or not an
// absolute path falls back to its default under home.
struct UserFolders
{
    QString configHome; // $XDG_CONFIG_HOME, else home/.config
    QString dataHome;   // $XDG_DATA_HOME, else home/.local/share
};
UserFolders userFoldersFrom(const QString& home, const QString& xdgConfigHome, const QString& xdgDataHome);
// The user's folders of this system: by the XDG rules, or on Windows %APPDATA% for the settings and
// %LOCALAPPDATA% for the data.
UserFolders userFoldersFromEnvironment();
// The running executable's absolute path, asked of the system before any application object exists
// (the kernel's link /proc/self/exe, or GetModuleFileNameW): also right when the program was started
// through a link on PATH.
QString runningExecutablePath();
// Whether this account may create files in the program's folder, asked the system's way.
bool programFolderWritable(const QString& dir);

// The one decision whether the tool writes beside the executable (a writable program folder) or
// follows the rules of a read-only install (the user's folders). A packaged build forces the latter.
bool writesBesideProgram(bool programDirWritable);

// Sets the fallbacks when the tool does not write beside the executable: settings in
// configHome/velmira/, data in dataHome/velmira/.
ProgramPaths withFallbackFolders(ProgramPaths paths, bool writeBeside, const UserFolders& folders);

// The paths of the running program: split from its path, the directory checked for writing as the
// technician's own account (not by trying to write), the fallbacks taken from the environment.
ProgramPaths locateProgram(const QString& absoluteExecutablePath);

// Creates the fallback folders that are in effect; false when one of them could not be created.
bool createFallbackFolders(const ProgramPaths& paths);
