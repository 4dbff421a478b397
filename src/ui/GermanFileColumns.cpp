/*
 * Replaces the size and date texts of a file dialog with German ones and passes everything else
 * through. Install puts it between the dialog and its file model.
 */
#include "GermanFileColumns.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

namespace {
// The columns of QFileSystemModel.
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;
} // namespace

QVariant GermanFileColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Sorting and other roles keep the model's own values.
    if (!files || role != Qt::DisplayRole || (index.column() != SizeColumn && index.column() != DateColumn))
        return QIdentityProxyModel::data(index, role);
    // The file model only understands its own indexes.
    const QModelIndex source = mapToSource(index);
    const QLocale german; // the program's default locale, German
    if (index.column() == SizeColumn)
        return files->isDir(source) ? QString() : german.formattedDataSize(files->size(source));
    return german.toString(files->lastModified(source), QLocale::ShortFormat);
}

void GermanFileColumns::Install(QFileDialog& dialog) {
    // The dialog is the parent and deletes the proxy.
    dialog.setProxyModel(new GermanFileColumns(&dialog));
}
