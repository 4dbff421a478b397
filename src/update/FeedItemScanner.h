#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

// A run of consecutive items with only text and comments between them.
struct FeedItemRun {
    qsizetype begin = 0;       // the first item's "<"
    qsizetype startTagEnd = 0; // behind the first item's start tag
    qsizetype end = 0;         // behind the last item
    bool selfClosing = false;  // the first item
    QStringView name;          // the first item's
    qsizetype firstItem = 0;
    qsizetype itemCount = 0;
    qsizetype outlineName = 0; // where the stand-in's name is in the outline
};

// Where one item stands in the page.
struct FeedItemSpan {
    qsizetype begin;
    qsizetype end;
};

// Finds the items and entries that the whole-document reading would read:
// the root's "item" children and those of its "channel" children in RSS and
// RDF, the root's "entry" children in Atom. Consecutive ones with only text
// and comments between them form a run. Scans forward only; any markup it
// does not know, or a search that fails, ends the scan unsuccessfully.
//
// The scanner only finds where items begin and end; the parser judges every
// piece. Where the scanner reads the markup otherwise than the parser would,
// the reading of the pieces notices and the whole document is read after all.
class FeedItemScanner {
public:
    explicit FeedItemScanner(QStringView page);

    bool Scan();

    // The page with every run of items replaced by an empty element of the
    // first item's name and attributes, in UTF-8; notes where each stand-in's
    // name is.
    static QByteArray Outline(const QString& page, std::vector<FeedItemRun>& runs);

    bool atom = false;
    std::vector<FeedItemRun> runs;
    std::vector<FeedItemSpan> items;

private:
    enum class Markup { Comment, Other, StartTag, EndTag };

    struct Token {
        Markup kind = Markup::Other;
        qsizetype end = 0; // behind the token
        QStringView name;  // of a start tag
        bool selfClosing = false;
    };

    qsizetype SkipProlog() const;
    qsizetype Behind(QStringView needle, qsizetype from) const;
    qsizetype Behind(QChar c, qsizetype from) const;
    bool Read(qsizetype pos, Token& t) const;
    bool ReadStartTag(qsizetype pos, Token& t) const;
    bool IsWanted(QStringView name, int depth, bool inChannel) const;
    bool SkipElement(const Token& start, qsizetype& end) const;
    void AddItem(qsizetype begin, const Token& start, qsizetype end, bool runOpen);

    QStringView page;
};
