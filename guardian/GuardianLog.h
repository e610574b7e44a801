#pragma once

#include "ProgramPaths.h"

#include <QStringList>

// The guardian's log in the tool's data folder: one line for each time it switched a source off
// because the tool had ended or stalled.
QString guardianLogFile(const ProgramPaths& paths);

// The lines the guardian wrote since the tool's last start; the file is put aside as
// <log>.shown (replacing an older one) so each line is shown once.
QStringList takeGuardianLog(const ProgramPaths& paths);
