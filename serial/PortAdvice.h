#pragma once

#include <QString>

// What a technician can do about a port that would not open, for the error box's second text and
// the event log. Everything is found without opening anything and without root: the node's group
// from its permission bits, the user's groups from the group database, a holder of the port from
// the /proc entries this account may read.
struct PortOpenFailure
{
    QString path;         // the node the tool tried to open, as the technician typed it
    int error = 0;        // errno of the failed open, or ENOTTY when the line could not be set up
    bool portSet = true;  // false when port= was missing or empty in the settings file
    QString settingsFile; // where port= is set
    bool forThisRun = false; // the port came from --port or "Select port...", not from port=
};

QString portOpenAdvice(const PortOpenFailure& failure, const QString& procRoot = QStringLiteral("/proc"));

// Who may open a node, from its owner, group and mode bits, and what the technician can do about it:
// joining the node's group helps only when the group may read and write it, and never for root's group.
struct NodeAccess
{
    QString path;
    unsigned mode = 0; // st_mode
    QString owner;
    QString group;
    bool rootGroup = false;      // the node's group is root's (gid 0)
    bool accountInGroup = false; // the group database lists this account in the node's group
};
QString noPermissionAdvice(const NodeAccess& node);

// The connection to the device was lost during a command: the port and what to check.
QString linkLostAdvice(const QString& path);

// Said at opening when other programs (programsHolding) have the port open too: they may take the
// device's replies. Empty when there are none.
QString sharedPortNotice(const QString& path, const QString& holders);

// The programs (name and pid) that hold the node open, as far as procRoot shows them to this account.
// A program that also holds the master side of this pseudo-terminal is its device end and is left out.
QString programsHolding(const QString& path, const QString& procRoot);
