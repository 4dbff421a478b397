#include "update/FeedItemScanner.h"

#include "update/FeedMarkup.h"

// Every scan below moves forward only, and a search that failed once is not
// repeated, so pages up to the fetcher's size limit are read in linear time
// whatever they contain.

namespace {

bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The characters an element name may start with, for the parser.
bool IsNameStart(QChar c) {
    return FeedMarkup::IsAsciiLetter(c) || c == u'_' || c == u':' || c.unicode() >= 0x80;
}

} // namespace

FeedItemScanner::FeedItemScanner(QStringView page) : page(page) {
    // The parser stops at a NUL; markup running into one is not scanned.
    const qsizetype nul = page.indexOf(QChar(0));
    if (nul >= 0)
        this->page = page.first(nul);
}

bool FeedItemScanner::Scan() {
    qsizetype pos = SkipProlog();
    Token root;
    if (pos < 0 || !Read(pos, root) || root.kind != Markup::StartTag || root.selfClosing)
        return false;
    const QStringView rootName = FeedMarkup::LocalName(root.name);
    atom = rootName == u"feed";
    if (!atom && rootName != u"rss" && rootName != u"RDF")
        return false;
    pos = root.end;
    int depth = 1;
    bool inChannel = false;
    bool runOpen = false;
    for (;;) {
        pos = page.indexOf(u'<', pos);
        Token t;
        if (pos < 0 || !Read(pos, t))
            return false;
        if (t.kind == Markup::Comment) {
            pos = t.end;
            continue;
        }
        if (t.kind == Markup::StartTag && IsWanted(t.name, depth, inChannel)) {
            qsizetype end = 0;
            if (!SkipElement(t, end))
                return false;
            AddItem(pos, t, end, runOpen);
            runOpen = true;
            pos = end;
            continue;
        }
        runOpen = false;
        pos = t.end;
        if (t.kind == Markup::EndTag) {
            if (--depth == 0)
                return true;
            if (depth == 1)
                inChannel = false;
        } else if (t.kind == Markup::StartTag && !t.selfClosing) {
            if (++depth == 2 && !atom && FeedMarkup::LocalName(t.name) == u"channel")
                inChannel = true;
        }
    }
}

// Position of the root's "<", behind a declaration, comments and a
// document type; -1 when there is none.
qsizetype FeedItemScanner::SkipProlog() const {
    qsizetype pos = 0;
    for (;;) {
        pos = page.indexOf(u'<', pos);
        if (pos < 0)
            return -1;
        const QStringView rest = page.sliced(pos);
        qsizetype end = 0;
        if (rest.startsWith(u"<?"))
            end = Behind(u"?>", pos + 2);
        else if (rest.startsWith(u"<!--"))
            end = Behind(u"-->", pos + 4);
        else if (rest.startsWith(u"<!DOCTYPE"))
            end = FeedMarkup::SkipDoctype(page, pos + 9);
        else
            return pos;
        if (end < 0)
            return -1;
        pos = end;
    }
}

// The needles are a few characters long: their first character is
// searched, the rest compared (the general search sets up more than it
// saves on these).
qsizetype FeedItemScanner::Behind(QStringView needle, qsizetype from) const {
    const QStringView rest = needle.sliced(1);
    for (qsizetype at = page.indexOf(needle[0], from); at >= 0; at = page.indexOf(needle[0], at + 1)) {
        if (page.sliced(at + 1).startsWith(rest))
            return at + needle.size();
    }
    return -1;
}

qsizetype FeedItemScanner::Behind(QChar c, qsizetype from) const {
    const qsizetype at = page.indexOf(c, from);
    return at < 0 ? -1 : at + 1;
}

// The markup that starts at pos ("<"), as the parser reads it inside an
// element. False for anything the parser would not take there.
bool FeedItemScanner::Read(qsizetype pos, Token& t) const {
    const QStringView rest = page.sliced(pos);
    const QChar second = rest.size() > 1 ? rest[1] : QChar();
    if (second == u'/') {
        t.kind = Markup::EndTag;
        t.end = Behind(u'>', pos + 2);
    } else if (second == u'!') {
        if (rest.size() > 3 && rest[2] == u'-' && rest[3] == u'-') {
            t.kind = Markup::Comment;
            t.end = Behind(u"-->", pos + 4);
        } else if (rest.startsWith(u"<![CDATA[")) {
            t.kind = Markup::Other;
            t.end = Behind(u"]]>", pos + 9);
        } else {
            return false;
        }
    } else if (second == u'?') {
        t.kind = Markup::Other;
        t.end = Behind(u"?>", pos + 2);
    } else if (IsNameStart(second)) {
        return ReadStartTag(pos, t);
    } else {
        return false;
    }
    return t.end >= 0;
}

// A start tag ends at the first ">" outside quoted attribute values.
bool FeedItemScanner::ReadStartTag(qsizetype pos, Token& t) const {
    const char16_t* const data = page.utf16();
    const qsizetype n = page.size();
    qsizetype i = pos + 1;
    while (i < n && !IsXmlSpace(data[i]) && data[i] != u'/' && data[i] != u'>')
        ++i;
    t.kind = Markup::StartTag;
    t.name = page.sliced(pos + 1, i - pos - 1);
    bool slash = false;
    for (; i < n; ++i) {
        const char16_t c = data[i];
        if (c == u'"' || c == u'\'') {
            ++i;
            while (i < n && data[i] != c)
                ++i;
            if (i >= n)
                return false;
            slash = false;
        } else if (c == u'>') {
            t.end = i + 1;
            t.selfClosing = slash;
            return true;
        } else {
            slash = c == u'/';
        }
    }
    return false;
}

bool FeedItemScanner::IsWanted(QStringView name, int depth, bool inChannel) const {
    const QStringView local = FeedMarkup::LocalName(name);
    if (depth == 1)
        return local == (atom ? u"entry" : u"item");
    return depth == 2 && inChannel && local == u"item";
}

// end: behind the element whose start tag is start, found by counting
// tags. Text between tags inside an item is short: it is stepped over
// character by character rather than searched.
bool FeedItemScanner::SkipElement(const Token& start, qsizetype& end) const {
    end = start.end;
    if (start.selfClosing)
        return true;
    const char16_t* const data = page.utf16();
    const qsizetype n = page.size();
    qsizetype i = start.end;
    int depth = 1;
    while (depth > 0) {
        while (i < n && data[i] != u'<')
            ++i;
        if (i + 1 >= n)
            return false;
        Token t;
        if (data[i + 1] == u'/') {
            qsizetype j = i + 2;
            while (j < n && data[j] != u'>')
                ++j;
            if (j >= n)
                return false;
            --depth;
            i = j + 1;
            continue;
        }
        if (!Read(i, t))
            return false;
        if (t.kind == Markup::StartTag && !t.selfClosing)
            ++depth;
        i = t.end;
    }
    end = i;
    return true;
}

void FeedItemScanner::AddItem(qsizetype begin, const Token& start, qsizetype end, bool runOpen) {
    if (!runOpen) {
        FeedItemRun run;
        run.begin = begin;
        run.startTagEnd = start.end;
        run.selfClosing = start.selfClosing;
        run.name = start.name;
        run.firstItem = qsizetype(items.size());
        runs.push_back(run);
    }
    runs.back().end = end;
    ++runs.back().itemCount;
    items.push_back({begin, end});
}

QByteArray FeedItemScanner::Outline(const QString& page, std::vector<FeedItemRun>& runs) {
    QByteArray outline;
    qsizetype from = 0;
    for (FeedItemRun& run : runs) {
        outline += QStringView(page).sliced(from, run.begin - from).toUtf8();
        run.outlineName = outline.size() + 1;
        outline += QStringView(page).sliced(run.begin, run.startTagEnd - run.begin).toUtf8();
        if (!run.selfClosing) {
            outline += "</";
            outline += run.name.toUtf8();
            outline += '>';
        }
        from = run.end;
    }
    outline += QStringView(page).sliced(from).toUtf8();
    return outline;
}
