#pragma once
#include <QByteArray>

// Settings.ini for a benchmark's program directory: every service and source
// on 127.0.0.1 (the simulator's ports), the built-in services for every kind
// of security. The shipped file asks the real services; a benchmark must not.
inline QByteArray LocalSettings() {
    return "[Hosts]\r\nYahooGerman=127.0.0.1:8580\r\nTeledata=127.0.0.1:8580\r\nYahooUs=127.0.0.1:8580\r\n"
           "Search=127.0.0.1:9004\r\nHeise=127.0.0.1:8580\r\nComdirect=127.0.0.1:9004\r\n"
           "ZdfMsnbc=127.0.0.1:8580\r\nWallstreetOnline=127.0.0.1:8580\r\nyahoo_chart=http://"
           "127.0.0.1:8580\r\n"
           "stooq=http://127.0.0.1:8580\r\nyahoo_search=http://127.0.0.1:8580\r\n"
           "yahoo_news=http://"
           "127.0.0.1:8580\r\n\r\n[Net]\r\nConnectTimeoutSeconds=15\r\nStallTimeoutSeconds=30\r\n"
           "RequestTimeoutSeconds=60\r\nMaxPageBytes=33554432\r\n";
}
