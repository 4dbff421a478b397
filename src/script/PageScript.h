#pragma once
// The interpreter of ".tsd" page scripts. A PageScript holds one fetched page
// and one loaded script; every NextRecord runs the whole script once over the
// page and fills up to fourteen output slots. Scripts shorten the page between
// records ("cut"), so that the next run starts behind what the last consumed.
//
// The page is kept as a text plus the offset of its first character: "cut"
// only moves the offset, "removetag" and "removecomments" edit the text where
// it lies, and the commands read the page through views, so a page of
// thousands of records is never copied once per record or per command. A page whose
// every character Windows-1252 holds (a page in that code page, a UTF-8 page
// in ASCII, most German pages) is kept as one byte per character; any other
// as UTF-16. Commands count and compare characters in both forms alike.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

#include "model/QuoteSlot.h"

struct ScriptLine;

struct ScriptRun;

class PageScript {
public:
    PageScript();
    virtual ~PageScript();

    // The check value of the last record finished while a check slot was set.
    QString checkValue;
    // The fields of the current record.
    QString slots[SlotCount];
    // The script text; LoadScript sets it. Assigning it directly works too:
    // the lines are split again on the next NextRecord.
    QString script;

    // The caller's assignment of the fetched page.
    void SetPage(QString page);
    // The same for a page of Windows-1252 bytes, taken as they are.
    void SetPageBytes(QByteArray bytes);
    // The page as it stands now, after "cut", "removetag" and "removecomments".
    QString Page() const;
    qsizetype PageLength() const;
    // The page in the form it is kept in: one byte per character (Windows-1252)
    // when IsNarrow(), else UTF-16.
    bool IsNarrow() const { return narrow; }
    QByteArrayView NarrowView() const;
    QStringView WideView() const;
    // "cut": the page loses its first count characters (0 to PageLength()).
    void CutTo(qsizetype count);

    // Loads programDirectory + name into script. Returns the bytes read, or -1
    // after message 106 (stop icon) when the file cannot be opened; script is
    // then empty.
    qint64 LoadScript(const QString& name);
    // The same for any path.
    qint64 LoadScriptFile(const QString& path);

    // Runs the script once: 0 when a record was produced (the slots hold it),
    // 1 when none was.
    int NextRecord(const QString& serverArg, const QString& catIdArg, qint32 noArg);

    // The argument of a command line: the text behind its first space, blanks
    // at its start removed, at its end kept; empty when the line has no space.
    static QString CommandArgument(QStringView line);

    // Deletes every opening tag "<name...>" from the page, and every comment.
    void RemoveTag(QStringView name);
    void RemoveComments();

    // Outcome of one interpreted line.
    enum class Outcome { GoOn, Finish, NoRecord };

    // One step of a run, for people who write scripts (tsdrun --trace).
    struct TraceStep {
        int run = 0;        // 1 for the first NextRecord of this object
        int lineNumber = 0; // 1-based line of the script text; 0 when the run ended without a line
        QStringView line;   // the line as written
        Outcome outcome = Outcome::GoOn;
        qint64 cursor = 0; // after the line
        qint64 selectedSlot = -1;
        QStringView slotText;  // text of the selected slot when it is writable
        bool endOfRun = false; // the last step of a run: outcome tells how it ended
    };
    // When set, called for every interpreted line and once at the end of a run.
    std::function<void(const TraceStep&)> trace;

private:
    void SplitScript();
    void FinishRecord(qint64 checkSlot);
    // Hands one step to trace; line is null for the end of a run that the
    // script's end reached. The cursor and slot come from run when given.
    void Trace(int run, const ScriptLine* line, Outcome outcome, bool endOfRun, const ScriptRun* state) const;

    // The page is pageBytes (narrow) or pageText from pageStart on.
    QString pageText;
    QByteArray pageBytes;
    bool narrow = false;
    qsizetype pageStart = 0;
    QString splitScript; // the script text that lines were split from
    // The prepared lines, shared by copies (they never change once split).
    std::shared_ptr<const std::vector<ScriptLine>> lines;
    int runCount = 0;
};
