#pragma once
// Qt's own file dialog writes sizes and dates in the system's locale ("463
// bytes", "23 Dec 2026"), whatever the translation: under an English or C
// locale those words stay English. This proxy gives the dialog's size and date
// columns in the program's German locale; everything else passes unchanged.
#include <QIdentityProxyModel>

class QFileDialog;

class GermanFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;

    // Puts one into the dialog (a widget dialog of Qt's own; a native one
    // speaks the desktop's language anyway).
    static void Install(QFileDialog& dialog);
};
