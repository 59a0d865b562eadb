#pragma once

#include <QObject>

class QTimer;

// Gives the heap's free pages back to the system after a large message was let
// go. glibc keeps what a thread frees for later use, and a message of many
// megabytes parsed into millions of small pieces leaves its whole size behind
// for as long as the process runs. Lives in its owner's thread.
class HeapTrim : public QObject
{
public:
    // Smaller messages leave too little behind to be worth a trim.
    static constexpr qint64 LargeBytes = 1024 * 1024;
    // By then the copies that other threads took of the records are gone.
    static constexpr int DelayMs = 1000;

    explicit HeapTrim(QObject* parent = nullptr);
    ~HeapTrim() override;

    // A message of `bytes` was handled: trims once after a large one, or after
    // a burst of them, a while later.
    void after(qint64 bytes);
    // Trims at once when `bytes` were large, for a thread that runs no event loop.
    static void now(qint64 bytes);

private:
    QTimer* timer;
};
