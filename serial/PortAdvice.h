#pragma once

#include <QString>

// What a technician can do about a port that would not open, for the error box's second text and
// the event log. Everything is found without opening anything and without root: the node's group
// from its permission bits, the user's groups from the group database, a holder of the port from
// the /proc entries this account may read.
struct PortOpenFailure
{
    QString path;         // the node the tool tried to open
    int error = 0;        // errno of the failed open
    bool portSet = true;  // false when port= was missing or empty in the settings file
    QString settingsFile; // where port= is set
};

QString portOpenAdvice(const PortOpenFailure& failure, const QString& procRoot = QStringLiteral("/proc"));

// The programs (name and pid) that hold the node open, as far as procRoot shows them to this account.
QString programsHolding(const QString& path, const QString& procRoot);
