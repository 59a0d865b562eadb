/*
 * Debounces malloc_trim(0): after() arms a single-shot timer only for large messages and only when
 * none is pending, so a burst trims once; now() trims immediately.
 */
#include "HeapTrim.h"

#include <QTimer>

#include <malloc.h>

HeapTrim::HeapTrim(QObject* parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [] { malloc_trim(0); });
}

HeapTrim::~HeapTrim() = default;

void HeapTrim::after(qint64 bytes)
{
    if (bytes >= LargeBytes && !timer->isActive())
        timer->start(DelayMs);
}

void HeapTrim::now(qint64 bytes)
{
    if (bytes >= LargeBytes)
        malloc_trim(0);
}
