#pragma once
#include <QString>

// What "removetag" and "removecomments" do, word for word: search from the
// start again after every deletion. The interpreter does it in one pass; the
// tests and the fuzzer check that both give the same page.
inline QString RemoveNaively(QString text, const QString& open, const QString& close) {
    for (;;) {
        const qsizetype p = text.indexOf(open);
        if (p < 0)
            return text;
        const qsizetype q = text.indexOf(close, p);
        if (q < 0)
            return text;
        text.remove(p, q + close.size() - p);
    }
}
