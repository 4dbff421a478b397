/*
 * Turns an errno into a German sentence through one switch, with no state and no call for the C
 * library's own messages. Error numbers that come to the same thing for the user share a text, and
 * a number without a case ends in a sentence that names the bare number.
 */
#include "text/FileErrors.h"

#include <cerrno>

QString FileErrors::Reason(int errorNumber) {
    switch (errorNumber) {
    // AtomicFile::Replace also gives this for a write that took no bytes, without the system
    // having set it.
    case ENOSPC:
        return QStringLiteral("Kein Speicherplatz mehr auf dem Datenträger.");
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent (Quota) auf dem Datenträger ist erschöpft.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert.");
    case EROFS:
        return QStringLiteral("Das Dateisystem ist schreibgeschützt.");
    // Also what AtomicFile::Replace returns when the finished file has another size than the bytes
    // given.
    case EIO:
        return QStringLiteral(
            "Ein-/Ausgabefehler: der Datenträger konnte nicht gelesen oder beschrieben werden.");
    case EISDIR:
        return QStringLiteral("An dieser Stelle steht ein Ordner, keine Datei.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case ENOENT:
        return QStringLiteral("Die Datei oder der Ordner existiert nicht.");
    case EEXIST:
        return QStringLiteral("Die Datei existiert bereits.");
    case ENOTEMPTY:
        return QStringLiteral("Der Ordner ist nicht leer.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    case ELOOP:
        return QStringLiteral("Zu viele symbolische Verknüpfungen im Pfad.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei wird gerade benutzt.");
    case ENOMEM:
        return QStringLiteral("Nicht genügend Arbeitsspeicher.");
    case EXDEV:
        return QStringLiteral("Die Datei kann nicht auf einen anderen Datenträger verschoben werden.");
    case EINVAL:
        return QStringLiteral("Das Dateisystem unterstützt diesen Vorgang nicht.");
    case ESTALE:
        return QStringLiteral("Die Verbindung zum Netzlaufwerk ist veraltet.");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Das Gerät ist nicht vorhanden.");
    // EWOULDBLOCK has the same value under Linux, so a case of its own beside this one would not
    // compile.
    case EAGAIN:
        return QStringLiteral("Die Datei ist vorübergehend nicht verfügbar.");
    default:
        break;
    }
    // Zero has no case either and gives "Systemfehler 0.".
    return QStringLiteral("Systemfehler %1.").arg(errorNumber);
}
