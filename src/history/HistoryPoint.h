#pragma once
#include <QtGlobal>

// One stored price of a security: the time of the fetch in seconds since
// 1970 UTC and the price.
struct HistoryPoint {
    qint64 time = 0;
    double price = 0;
};
