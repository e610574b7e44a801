#pragma once

#include <QString>

constexpr int MaxPathText = 255;

// The executable's file name without its last extension, and its directory with a trailing
// separator. Every side file is named from them. The entry point makes one and hands it to the
// windows, which keep a reference to it.
//
// A system-wide install leaves the executable's directory unwritable for the technician; then the
// settings file and the data files (.cur, .sav, .inc) go to the user's own folders instead, under
// the same names. The two fallbacks stay empty while the directory can be written.
struct ProgramPaths
{
    QString name;
    QString dir;
    QString settingsFallback = {};
    QString dataFallback = {};

    // The folder of the settings file, with a trailing separator.
    QString settingsDir() const { return settingsFallback.isEmpty() ? dir : settingsFallback; }
    // The folder of the measurement log, the calibration data and the include files.
    QString dataDir() const { return dataFallback.isEmpty() ? dir : dataFallback; }
    QString settingsFile() const { return settingsDir() + name + QStringLiteral(".ini"); }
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
UserFolders userFoldersFromEnvironment();

// Sets the fallbacks when the executable's directory cannot be written: settings in
// configHome/velmira/, data in dataHome/velmira/.
ProgramPaths withFallbackFolders(ProgramPaths paths, bool dirWritable, const UserFolders& folders);

// The paths of the running program: split from its path, the directory checked for writing as the
// technician's own account (not by trying to write), the fallbacks taken from the environment.
ProgramPaths locateProgram(const QString& absoluteExecutablePath);

// Creates the fallback folders that are in effect; false when one of them could not be created.
bool createFallbackFolders(const ProgramPaths& paths);
