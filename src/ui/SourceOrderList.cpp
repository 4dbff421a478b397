/*
 * Shows sources as a list that can be checked and reordered, and reads the choice back from it.
 * The rows themselves hold the state: dragging and MoveCurrent change their order, and Checked
 * collects the names from top to bottom.
 */
#include "SourceOrderList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

SourceOrderList::SourceOrderList(const QList<std::pair<QString, QString>>& offered, const QStringList& chosen,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    list = new QListWidget(this);
    list->setAccessibleName(QStringLiteral("Weitere Quellen, der Reihe nach"));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    const auto add = [this](const QString& text, const QString& name, bool checked) {
        auto* item = new QListWidgetItem(text, list);
        // The name is stored beside the visible text, because the two can differ and Checked must
        // return the name.
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    for (const QString& name : chosen) {
        // A chosen source that is not offered keeps a checked row marked as missing, so Checked
        // still returns it.
        QString text = name + QStringLiteral(" (fehlt)");
        for (const auto& [offeredText, offeredName] : offered)
            if (offeredName == name)
                text = offeredText;
        add(text, name, true);
    }
    for (const auto& [text, name] : offered)
        if (!chosen.contains(name))
            add(text, name, false);
    // At most four rows high: rows of 20 pixels and a frame of 1 give 4 * 20 + 2 * 1 = 82.
    list->setMaximumHeight(list->sizeHintForRow(0) * 4 + 2 * list->frameWidth());
    row->addWidget(list, 1);

    auto* buttons = new QVBoxLayout;
    for (const auto& [text, name, step] :
         {std::tuple{"▲", "Nach oben", -1}, std::tuple{"▼", "Nach unten", 1}}) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(text));
        button->setAccessibleName(QString::fromUtf8(name));
        button->setToolTip(QString::fromUtf8(name));
        connect(button, &QToolButton::clicked, this, [this, move = step] { MoveCurrent(move); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
}

QStringList SourceOrderList::Checked() const {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(list->item(i)->data(Qt::UserRole).toString());
    return names;
}

void SourceOrderList::MoveCurrent(int step) {
    const int from = list->currentRow();
    const int to = from + step;
    // from is -1 without a current row and needs its own test, since a step of +1 would make to a
    // valid 0.
    if (from < 0 || to < 0 || to >= list->count())
        return;
    // takeItem shortens the list, yet to fits both directions: A B C with A moved down becomes B
    // C, then B A C.
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    // Keeps the moved row current, so repeated clicks move the same source.
    list->setCurrentRow(to);
}
