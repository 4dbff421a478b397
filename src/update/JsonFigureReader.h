#pragma once
// The figures of a JSON answer in one pass over its text, without a document:
// the source's paths ([Fields], and records=) are laid out as a tree once, and
// the reader walks the text along it, taking the values that end a path and
// skipping (but checking) everything else. A chart answer is read in about a
// tenth of the time QJsonDocument takes to build it.
//
// It is sure of its result only for text that is strictly JSON as RFC 8259
// writes it and holds nothing a document would see otherwise: a text it is
// not sure of (a syntax error, a key of a path given twice in one object, a
// number that does not keep its digits, a lone surrogate, very deep nesting)
// is left to QJsonDocument, which then gives the records or the error. So is
// a text where a number figure is asked for: the document's rules for those
// ("1.234,56", "1e3") are not repeated here.
#include "update/SourceRecords.h"

#include <QString>
#include <QStringView>
#include <vector>

class JsonFigureReader {
public:
    explicit JsonFigureReader(const QuoteSource& source);

    // Laid out from the same paths as the source's.
    bool SameAs(const QuoteSource& source) const;

    // The records of the text as JsonRecords gives them (without a trace);
    // false, with out unchanged, when the text is left to QJsonDocument.
    bool Read(QStringView text, const QString& askedSymbol, std::vector<SourceRecord>& out) const;

private:
    struct Node {
        QString key;    // the part of the path: an object's key
        int index = -1; // the same part as an array position, -1 when it is none
        std::vector<int> children;
        std::vector<int> targets; // the (figure, path) pairs whose path ends here
    };
    struct Target {
        int figure;  // in QuoteSource::Figures()
        int slot;    // its slot, -1 for the key and the time offset
        bool number; // a number figure: only a number of a size a quote can have
        bool money;  // not beyond 10^12
        bool price;  // above 0
    };
    class Walk;

    int Child(int node, const QString& part);

    QString recordsPath;
    QList<std::pair<QString, QStringList>> fields;
    bool epochTime = false;         // the time is a number figure
    std::vector<Node> nodes;        // 0: where the figures' paths start
    std::vector<QString> chain;     // the parts of records=, empty for one record
    std::vector<Target> targets;    // in the order the paths are tried, figure by figure
    std::vector<int> firstOfFigure; // the first target of each figure; targets.size() at the end
    int keyFigure = -1, offsetFigure = -1, currencyFigure = -1;
};
