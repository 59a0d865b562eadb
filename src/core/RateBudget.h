#pragma once

#include <QElapsedTimer>

// A token bucket: up to `capacity` at once, refilled at `perSecond`. Not
// thread-safe: one per object, used in that object's thread.
class RateBudget
{
public:
    RateBudget(double capacity, double perSecond);

    // Takes `amount` when that much is left; false, taking nothing, otherwise.
    bool take(double amount = 1);
    // How long until `amount` is left, in milliseconds; 0 when it is now.
    qint64 msecsUntil(double amount = 1);

private:
    void refill();

    const double capacity;
    const double perSecond;
    double tokens;
    QElapsedTimer clock;
    qint64 refilledAt = 0;
};
