/*
 * Runs tickora-market as a child process and gives tests the means to reach it. The constructor
 * starts it and reads the two ports it chose from its standard output; the addresses, the settings
 * file and the requests are all built from these. If the start fails, the ports stay 0 and
 * startError holds the reason, so a test should check IsRunning first. Inspect, Headlines and
 * Advance all go through Get, which blocks until the answer is there.
 */
#include "MarketSimulator.h"

#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <httplib.h>

MarketSimulator::MarketSimulator(const QStringList& extraArguments) {
    const QString program = BinDir() + QStringLiteral("tickora-market");
    // Port 0 lets the system pick free ports, so that several simulators can run side by side. The
    // real numbers come with the ports line.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--informer-port"),
                          QStringLiteral("0")};
    arguments += extraArguments;
    // The ports line is parsed from standard output, so error output must not get mixed into it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        startError = QStringLiteral("cannot start ") + program + QStringLiteral(": ") + process.errorString();
        return;
    }
    // The first line names the ports; a server that fails to bind ends instead.
    QByteArray line;
    // The line may come in pieces, so reading goes on until a line feed is there, for up to 100
    // waits of 100 ms. A wait that brings nothing ends the loop early only if the process is no
    // longer running.
    for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
        if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
            break;
        line += process.readAllStandardOutput();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^ports (\\d+) (\\d+)\\n")).match(QString::fromLatin1(line));
    // A process that is alive but gave no usable line is ended here, and the text it did print
    // goes into the error. A good line looks like "ports 40001 40002".
    if (!m.hasMatch()) {
        startError = QStringLiteral("tickora-market printed no ports line: ") + QString::fromLatin1(line);
        Stop();
        return;
    }
    port = m.captured(1).toInt();
    informerPort = m.captured(2).toInt();
}

MarketSimulator::~MarketSimulator() {
    Stop();
}

// Asks the process to end and waits up to 5 s before killing it. It returns at once if nothing
// runs, so the destructor can follow an explicit Stop.
void MarketSimulator::Stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

bool MarketSimulator::IsRunning() const {
    // The port is checked as well, since a running process whose ports are unknown cannot be
    // reached.
    return port > 0 && process.state() == QProcess::Running;
}

QString MarketSimulator::Authority() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

QString MarketSimulator::InformerAuthority() const {
    return QStringLiteral("127.0.0.1:") + QString::number(informerPort);
}

QString MarketSimulator::Url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + Authority() + pathAndQuery;
}

QString MarketSimulator::InformerUrl(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + InformerAuthority() + pathAndQuery;
}

void MarketSimulator::WriteSettings(const QString& dir, const QMap<QString, QString>& net) const {
    QMap<QString, QString> netValues{{QStringLiteral("ConnectTimeoutSeconds"), QStringLiteral("2")},
                                     {QStringLiteral("StallTimeoutSeconds"), QStringLiteral("2")}};
    // insert replaces the value of an existing key, so the caller's entries win over the 2 s
    // defaults.
    for (auto it = net.cbegin(); it != net.cend(); ++it)
        netValues.insert(it.key(), it.value());
    QString text = QStringLiteral("[Hosts]\r\n");
    for (const char* key :
         {"YahooGerman", "Teledata", "YahooUs", "Heise", "ZdfMsnbc", "WallstreetOnline", "ecb"})
        text += QString::fromLatin1(key) + QLatin1Char('=') + Authority() + QStringLiteral("\r\n");
    for (const char* key : {"Search", "Comdirect"})
        text += QString::fromLatin1(key) + QLatin1Char('=') + InformerAuthority() + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n[Net]\r\n");
    for (auto it = netValues.cbegin(); it != netValues.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QStringLiteral("\r\n");
    QFile f(QDir(dir).filePath(QStringLiteral("Settings.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

QByteArray MarketSimulator::Get(const QString& pathAndQuery, bool informer) const {
    httplib::Client client("127.0.0.1", informer ? informerPort : port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_url_encode(false); // the "+" between symbols goes out as it is
    const httplib::Result res = client.Get(pathAndQuery.toStdString());
    // Without a response there is no status to look at, so res is tested first. Any status but 200
    // counts as a failure too.
    if (!res || res->status != 200)
        return {};
    return QByteArray::fromStdString(res->body);
}

QList<QStringList> MarketSimulator::Inspect(const QString& pathAndQuery, bool informer) const {
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(Get(pathAndQuery, informer));
    // Empty lines are dropped, but empty fields between two tabs stay, so the column numbers hold.
    // A failed request gives no rows.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

// The page's path is itself a query value here, so its own "?" and "&" must be encoded:
// "/a?b=1&c=2" goes out as "%2Fa%3Fb%3D1%26c%3D2".
QList<QStringList> MarketSimulator::Headlines(const QString& pathAndQuery, bool informer) const {
    return Inspect(QStringLiteral("/sim/news?path=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(pathAndQuery)),
                   informer);
}

void MarketSimulator::Advance(qint64 seconds) const {
    Get(QStringLiteral("/sim/advance?seconds=") + QString::number(seconds));
}

QStringList MarketSimulator::LoggedRequests(const QString& logPath) {
    QFile f(logPath);
    QStringList out;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out.append(QString::fromUtf8(line.split('\t').value(1)));
    return out;
}
