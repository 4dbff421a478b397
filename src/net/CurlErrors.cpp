/*
 * Turns the result code of a failed curl transfer into one German sentence for the user.
 * HttpFetcher::Perform comes here last, after it has dealt with cancellation, a rejected status,
 * the page cap and time-outs in words of its own. It passes the sentence to Failed, which stores
 * it in the result and shows it unless the fetcher is quiet. No state is kept between calls.
 */
#include "net/CurlErrors.h"

#include <curl/curl.h>

// The code is a plain int so that the header does not need curl.h; curlText is used only for codes
// without a case below.
QString CurlErrors::Text(int code, const QString& server, int port, const QString& curlText) {
    switch (CURLcode(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Der Server %1 wurde nicht gefunden: der Name ist unbekannt.").arg(server);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Der Proxy-Server wurde nicht gefunden: sein Name ist unbekannt.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral(
                   "Keine Verbindung zu %1, Port %2: der Server lehnt ab oder ist nicht erreichbar.")
            .arg(server)
            .arg(port);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Zeitüberschreitung bei der Verbindung zu %1.").arg(server);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Die verschlüsselte Verbindung (TLS) zu %1 kam nicht zustande.").arg(server);
    // An untrusted issuer and a certificate for another host name both arrive as
    // CURLE_PEER_FAILED_VERIFICATION, so the sentence has to name both causes.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
        return QStringLiteral(
                   "Das Zertifikat von %1 ist nicht vertrauenswürdig oder gilt nicht für diesen Namen.")
            .arg(server);
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return QStringLiteral("Die verschlüsselte Verbindung (TLS) zu %1 ist gescheitert.").arg(server);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // What curl reports for an answer without a status line (HTTP/0.9),
        // an unknown HTTP version or a status number of another length.
        return QStringLiteral(
                   "Die Antwort von %1 hat keine gültige HTTP-Statuszeile (etwa eine HTTP/0.9-Antwort).")
            .arg(server);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Die Antwort von %1 ist keine gültige HTTP-Antwort.").arg(server);
    case CURLE_OUT_OF_MEMORY:
        // curl says "Out of memory" for a head above its limit too.
        return QStringLiteral(
                   "Der Kopf der Antwort von %1 ist zu lang (oder der Arbeitsspeicher reicht nicht).")
            .arg(server);
    // Not the fetcher's own cap: its callbacks stop the transfer themselves and set tooLarge,
    // which Perform reports before it calls here.
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("Die Seite von %1 ist zu groß.").arg(server);
    // For example, 5000 bytes were announced and the connection closed after 3000; the fetcher's
    // result still holds the text of those 3000.
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Die Seite von %1 kam unvollständig an: die Verbindung endete vorher.")
            .arg(server);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("%1 hat die Verbindung ohne Antwort geschlossen.").arg(server);
    case CURLE_RECV_ERROR:
        return QStringLiteral("Die Verbindung zu %1 brach beim Empfangen ab.").arg(server);
    case CURLE_SEND_ERROR:
        return QStringLiteral("Die Anfrage an %1 konnte nicht gesendet werden: die Verbindung brach ab.")
            .arg(server);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Die Antwort von %1 ist fehlerhaft kodiert.").arg(server);
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("Fehler im HTTP/2-Protokoll mit %1.").arg(server);
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Die Adresse für %1 ist ungültig.").arg(server);
    default:
        break;
    }
    // curlText goes in last because each arg() replaces the lowest marker in the whole string: a
    // "%1" inside curl's text would otherwise be filled by a later argument.
    return QStringLiteral("Fehler der Verbindungsbibliothek Nr. %1 (%2).").arg(code).arg(curlText);
}
