#pragma once

#include <QUrl>

#include <functional>

// Shows a file or folder with the desktop's own program (the PDF viewer, the file manager).
// Tests put an opener of their own in its place, so that no viewer is started.
using UrlOpener = std::function<bool(const QUrl& url)>;

// False when the desktop has no program for it.
bool openWithDesktop(const QUrl& url);
// An empty opener brings back the desktop's.
void setUrlOpener(UrlOpener opener);
