#pragma once
#include "net/NetLimits.h"

#include <QString>
#include <QVariant>

// Settings.ini in the program directory: the service hosts ([Hosts], one
// host[:port] per key), network limits ([Net]) and the browser ([Browser]).
// A missing file or key gives the built-in default, which points at the local
// market simulator.
struct HostPort {
    QString host;
    int port = 80;
    bool portGiven = false; // the setting named a port
};

namespace Settings {

// Keys: YahooGerman, Teledata, YahooUs, Search, Heise, Comdirect, ZdfMsnbc, WallstreetOnline.
HostPort Host(const QString& key);
// Why the [Hosts] setting of the key cannot serve as a server, naming the
// key ("" when it can): a port that is no number from 1 to 65535, or no host;
// for the keys of quote sources, which may name one, a scheme other than http(s).
QString HostProblem(const QString& key);
// The host with its port as it goes into an address: "host" or "host:port".
// defaultPort is used when the setting names none (9004 for the informer pages).
QString Authority(const QString& key, int defaultPort = 80);
// The [Net] values; a missing, non-numeric or non-positive value gives the default.
NetLimits Net();
// Any other value, "Section/Key".
QVariant Value(const QString& sectionAndKey, const QVariant& defaultValue = {});

constexpr const char* DefaultHost = "127.0.0.1";
constexpr int DefaultPort = 8580;
constexpr int InformerPort = 9004;

} // namespace Settings
