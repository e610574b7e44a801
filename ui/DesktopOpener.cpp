/*
 * Passes each URL to one process-wide opener that can be replaced, or to QDesktopServices while
 * that is empty.
 */
#include "DesktopOpener.h"

#include <QDesktopServices>

namespace {

UrlOpener& installedOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

bool openWithDesktop(const QUrl& url)
{
    const UrlOpener& opener = installedOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void setUrlOpener(UrlOpener opener)
{
    installedOpener() = std::move(opener);
}
