#pragma once

#include "ChildProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QWebSocket;

// A Chromium window (the full browser under the display's window manager)
// showing one focused textarea, for benchmarks that type into a browser. With
// busyPage the page does a little work at every input event, as forms do (it
// sets the document's title). The page notes when its text last changed; it
// is read through the browser's debugging port.
class ChromiumPage
{
public:
    ChromiumPage();
    ~ChromiumPage();
    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;

    static QString browser();
    // Starts the browser and waits for its window and the page; false with *error set when they did not come.
    bool start(bool busyPage, QString* error);
    unsigned long window() const { return windowId; }
    // The textarea's length, and when it last changed (ms since the epoch); -1 when the page did not answer.
    int length(qint64* lastChangeMs = nullptr);
    // The textarea's text, and when it last changed; a null string when the page did not answer.
    QString text(qint64* lastChangeMs = nullptr);

private:
    QString evaluate(const QString& expression);

    ChildProcess process;
    QTemporaryDir profile;
    std::unique_ptr<QWebSocket> debugger;
    unsigned long windowId = 0;
    int nextId = 0;
};
