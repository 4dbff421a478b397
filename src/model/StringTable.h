#pragma once
#include <QString>

// Numbers of the texts in resources/StringTable.inc.
enum TextId : int {
    IDS_SOCKETS_FAILED = 103,
    IDS_SERVER_ERROR_CODE = 104,
    IDS_INTERNET_ERROR = 105,
    IDS_FILE_NOT_OPENED = 106,
    IDS_NO_CONNECTION = 110,
    IDS_NO_DATA_YET = 111,
    IDS_DELETE_ALL = 112,
    IDS_CONFIG_NOT_OPENED = 113,
    IDS_IMPORT_NOT_OPENED = 114,
    IDS_WRONG_LIST_FORMAT = 115,
    IDS_UPDATE_RUNNING = 116,
    IDS_UPDATE_FINISHED = 117,
    IDS_BROWSER_FAILED = 118,
    IDS_IMPORT_TITLE = 119,
    IDS_OPTIONS = 32773,
    IDS_START_UPDATE = 32774,
};

// The text with that number; "" for a number the table does not hold.
QString LoadText(int id);

// Texts that are not in the table.
namespace Literals {
inline const QString ExpectedArgument = QStringLiteral("expected argument");
inline const QString ComError = QStringLiteral("COM Error");
inline const QString InternetErrorHint = QStringLiteral(
    "\nMögliche Ursachen:\n- Falsche Proxy-/Verbindungseinstellungen\n- zu langsame Verbindung (Timeout)");
} // namespace Literals
