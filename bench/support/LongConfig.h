#pragma once
#include <QByteArray>

// A Config.xml of that many entries: every tenth a heading, the stocks on an
// exchange that no service is asked for, so that an update makes no request.
inline QByteArray LongConfig(int entries) {
    QByteArray text = "<TickoraConfig><Stocks>";
    text.reserve(qsizetype(entries) * 32);
    for (int i = 0; i < entries; ++i) {
        if (i % 10 == 0)
            text += "<Category>Branche " + QByteArray::number(i / 10) + " \x96 \xD6l &amp; Gas</Category>";
        else
            text += "<Stock>" + QByteArray::number(100000 + i) + ".SW</Stock>";
    }
    text += "</Stocks><General><NewsName>Heise</NewsName><NewsURL></NewsURL><NewsTSD>heise_pda.tsd</NewsTSD>"
            "</General></TickoraConfig>\r\n";
    return text;
}
