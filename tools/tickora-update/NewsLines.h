#pragma once
// The news in the terminal: the --tsv lines of a news run over several
// sources, and --news-for SYMBOL.
#include <QByteArray>
#include <QString>

class NewsItem;
class WatchList;

// The news source's own headlines as "news <Titel> <Link>" lines, in the
// order its page gave them, then every item of the list as "headline
// <Quelle> <Zeit> <Titel> <Link>" in the list's order (Quelle: the feed's
// name, the news source's name for its own; Zeit: YYYY-MM-DDTHH:MM:SSZ or
// empty). The headline lines come only from a run with feeds: without them
// the news lines are all there is, as always. Takes the list's lock itself.
QByteArray NewsTsvLines(WatchList& watchList);

// A headline as the table shows it: its title, and for an item of a merged
// run first its local time and source ("14:05 Börsenfeed: Titel").
QString NewsTableTitle(const NewsItem& item);

// The headlines of one security from its news source: with tsv as headline
// lines (Quelle: the symbol), else as a short list. 0 with headlines, 1 with
// a German message when there are none or they could not be had.
int PrintSecurityNews(const QString& symbol, bool tsv);
