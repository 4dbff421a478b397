#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

class QListWidget;

// The further sources of one [Services] list in "Kursquellen…": every source
// that can be asked after the first, each with a check box; the checked ones
// are asked in the order shown, which the user changes by dragging a row or
// with the two buttons beside the list.
class SourceOrderList : public QWidget {
public:
    // offered: (text, source name) of every source; chosen: the checked ones,
    // in their order (they come first).
    SourceOrderList(const QList<std::pair<QString, QString>>& offered, const QStringList& chosen,
                    QWidget* parent);

    // The checked sources' names, in the order shown.
    QStringList Checked() const;
    // Moves the current row one place up (-1) or down (+1).
    void MoveCurrent(int step);
    QListWidget* List() const { return list; }

private:
    QListWidget* list;
};
