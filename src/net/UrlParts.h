#pragma once
#include <QString>

// An address split into what a fetch needs, the way the update runs have
// always split it: the scheme, the server, the port (the scheme's own when the
// address names none) and the object — everything behind the server exactly as
// written, without the fragment. The object is deliberately not rebuilt from a
// parsed path and query: that would re-encode characters and lose a lone "?"
// that some servers need.
struct UrlParts {
    bool secure = false; // https
    QString server;      // without brackets for an IPv6 literal
    int port = 80;
    QString object = QStringLiteral("/");
    // Why there is no server, when the address came from a setting that
    // could not be used (shown instead of "Die Adresse nennt keinen Server.").
    QString problem;
    // The setting the address was made of, for the refusal of a line break
    // or NUL in it ("„Url=“ in sources/x.ini"); empty: "Die Adresse".
    QString setting;

    // Splits an "http://" or "https://" address (scheme in any case). False, with
    // the parts left as they were, for any other scheme, an address without a
    // server, or a port that is no number from 1 to 65535. User information in
    // front of an "@" is dropped. An object that does not begin with "/" gets
    // one in front ("http://host?x" asks for "/?x"), an empty one becomes "/".
    static bool Split(const QString& url, UrlParts& parts);

    // The address curl is given: scheme, server (bracketed when it holds a ":"),
    // port and object.
    QString CurlAddress() const;
};
