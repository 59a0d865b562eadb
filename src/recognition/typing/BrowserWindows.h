#pragma once

#include <QString>

// Which windows belong to a browser (or a program built on a browser's
// engine): its window answers pings from the process that reads the keys,
// while the page inserts them later in another process, so an answer does
// not show how far the page got. Known by the window's WM_CLASS. A plain
// function holder, used in any thread.
class BrowserWindows
{
public:
    static bool isBrowser(const QString& instanceName, const QString& className);
};
