/*
 * Makes a FIFO and a pseudo-terminal whose readers block until release() briefly opens the one for
 * writing and closes the other's master.
 */
#include "NonRegularFiles.h"

#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NonRegularFiles::NonRegularFiles(const QString& folder)
{
    const QString name = folder + QStringLiteral("/pipe.sav");
    // A name is set only after its step succeeded, so isValid() reports a failure.
    if (::mkfifo(QFile::encodeName(name).constData(), 0600) == 0)
        pipe = name;
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128];
    if (master >= 0 && ::grantpt(int(master)) == 0 && ::unlockpt(int(master)) == 0 &&
        ::ptsname_r(int(master), slave, sizeof slave) == 0)
        terminal = QFile::decodeName(slave);
    const QString link = folder + QStringLiteral("/terminal.sav");
    if (!terminal.isEmpty() && QFile::link(terminal, link))
        terminalLink = link;
}

NonRegularFiles::~NonRegularFiles()
{
    if (master >= 0)
        ::close(int(master));
}

void NonRegularFiles::release()
{
    // Succeeds only while a reader waits in its open(); the close then ends its read.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With no reader waiting, O_NONBLOCK makes open() fail at once rather than block release()
    // itself.
    if (writer >= 0)
        ::close(writer);
    if (master >= 0)
        ::close(int(master));
    // Keeps the destructor or a second release() from closing a descriptor number that may since
    // belong to another file.
    master = -1;
}

std::vector<QString NonRegularFiles::*> NonRegularFiles::openDialogNames()
{
    return {&NonRegularFiles::pipe, &NonRegularFiles::terminalLink};
}
