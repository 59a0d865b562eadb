#include "RateBudget.h"

#include <algorithm>
#include <cmath>

RateBudget::RateBudget(double capacity, double perSecond)
    : capacity(capacity)
    , perSecond(perSecond)
    , tokens(capacity)
{
    clock.start();
}

void RateBudget::refill()
{
    // In nanoseconds: taken thousands of times a second, whole milliseconds would round the refill away.
    const qint64 now = clock.nsecsElapsed();
    tokens = std::min(capacity, tokens + double(now - refilledAt) * perSecond / 1e9);
    refilledAt = now;
}

qint64 RateBudget::msecsUntil(double amount)
{
    refill();
    return tokens >= amount ? 0 : qint64(std::ceil((amount - tokens) * 1000.0 / perSecond));
}

bool RateBudget::take(double amount)
{
    refill();
    if (tokens < amount)
        return false;
    tokens -= amount;
    return true;
}
