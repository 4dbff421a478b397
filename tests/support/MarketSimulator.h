#pragma once
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// The market simulator (tickora-market from the build) as a test fixture: it
// runs on free ports of 127.0.0.1 for the lifetime of this object.
//
//   MarketSimulator market({"--time", QString::number(MarketSimulator::FrozenTime)});
//   ASSERT_TRUE(market.IsRunning());
//   market.WriteSettings(dir.Path());   // Settings.ini pointing every service at it
class MarketSimulator {
public:
    // A moment at which the clock can be frozen ("--time"), so that the pages
    // stay the same while a test compares them.
    static constexpr qint64 FrozenTime = 1734790000;

    // The paths and queries in a request log written with "--log FILE", in order.
    static QStringList LoggedRequests(const QString& logPath);

    // extraArguments go to tickora-market as they are ("--seed", "7", "--log", path...).
    explicit MarketSimulator(const QStringList& extraArguments = {});
    ~MarketSimulator();
    MarketSimulator(const MarketSimulator&) = delete;
    MarketSimulator& operator=(const MarketSimulator&) = delete;

    // Started, and its ports are known.
    bool IsRunning() const;
    QString StartError() const { return startError; }

    int Port() const { return port; }
    int InformerPort() const { return informerPort; }
    QString Authority() const;                              // "127.0.0.1:<port>"
    QString InformerAuthority() const;                      // "127.0.0.1:<informer port>"
    QString Url(const QString& pathAndQuery) const;         // "http://127.0.0.1:<port>" + pathAndQuery
    QString InformerUrl(const QString& pathAndQuery) const; // the same on the informer port

    // Writes dir/Settings.ini: every [Hosts] key at the simulator (Search and
    // Comdirect at the informer port) and short [Net] time-outs (2 s); net adds
    // or overrides [Net] keys, such as {"MaxPageBytes", "100000"}.
    void WriteSettings(const QString& dir, const QMap<QString, QString>& net = {}) const;

    // A plain GET of a page (for what the simulator serves), without the
    // program's fetcher; empty when it fails.
    QByteArray Get(const QString& pathAndQuery, bool informer = false) const;
    // The lines of an inspection page (/sim/...), UTF-8, each split at tabs.
    QList<QStringList> Inspect(const QString& pathAndQuery, bool informer = false) const;
    // Title and link of every headline of a news page (path and query), as served.
    QList<QStringList> Headlines(const QString& pathAndQuery, bool informer = false) const;
    // Moves the simulator's clock on.
    void Advance(qint64 seconds) const;

    void Stop();

private:
    QProcess process;
    int port = 0;
    int informerPort = 0;
    QString startError;
};
