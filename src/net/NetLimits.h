#pragma once
#include <QtGlobal>

// How long a fetch waits and how much it takes (Settings.ini [Net]).
struct NetLimits {
    int connectTimeoutSeconds = 15; // ConnectTimeoutSeconds: connecting (and the TLS handshake)
    // StallTimeoutSeconds: abort when less than 1 byte arrives in this time;
    // the seconds may have decimals ("0.25"), so that tests of stalls are quick.
    int stallTimeoutMs = 30000;
    int requestTimeoutSeconds = 60; // RequestTimeoutSeconds: the whole request, first try to last byte
    qint64 maxPageBytes = 33554432; // MaxPageBytes: the largest page taken
};
