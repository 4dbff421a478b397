#pragma once
#include <QByteArray>
#include <QString>

class WatchList;

// On which side of its mark the last price of every alert lay, kept in
// Alarmstand.tsv beside the history, so that a start of the program does not
// fire again an alert whose price has not come back across since. Config.xml
// keeps the marks alone: it stays as the user wrote it.
//
// One line per mark that the last price lay beyond: symbol, rule (above,
// below, change) and the mark, tab-separated. A line whose mark is no longer
// the security's (the user changed it) counts for nothing, so that the first
// price beyond the new mark fires.
class AlertSides {
public:
    virtual ~AlertSides() = default;

    static QString Path();

    // The sides of the file into the entries, once for a list (the first quote
    // run of a list calls it). Takes the list's lock.
    static void LoadOnce(WatchList& watchList);
    // The sides into the file when one moved since the last save. Takes the
    // list's lock to copy them and writes without it. False when the file
    // could not be written (the sides are tried again with the next run).
    static bool SaveIfChanged(WatchList& watchList);

    // The file's text for the list, and the list's sides from a text (the
    // caller holds the lock).
    static QByteArray Text(const WatchList& watchList);
    static void Apply(WatchList& watchList, const QByteArray& text);
};
