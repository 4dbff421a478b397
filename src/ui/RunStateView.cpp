/*
 * Builds and drives the widgets that report an update run: a progress bar, a cancel button and a
 * time label. The constructor creates them, AddTo places them in a row, and Show sets them from
 * the run's figures. Until SetUpdateButton has delivered a tool bar and an action, Show leaves the
 * icon alone; after that it also calls TurnButton, which keeps its state between calls in step and
 * turning.
 */
#include "RunStateView.h"

#include "PlainLabel.h"
#include "model/StringTable.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>

RunStateView::RunStateView(QWidget* window, std::function<void()> cancel) : window(window) {
    progress = new QProgressBar(window);
    progress->setObjectName(QStringLiteral("updateProgress"));
    progress->setAccessibleName(QStringLiteral("Fortschritt des Updates"));
    progress->setTextVisible(true);
    // The sample text with two-digit counts reserves the width, plus 24 pixels to spare.
    progress->setMinimumWidth(
        window->fontMetrics().horizontalAdvance(QStringLiteral("Update läuft.... 30 von 30")) + 24);
    progress->hide();
    cancelButton = new QPushButton(QStringLiteral("Abbrechen"), window);
    cancelButton->setObjectName(QStringLiteral("cancelUpdateButton"));
    cancelButton->setAccessibleDescription(QStringLiteral("Beendet das laufende Update"));
    cancelButton->setAutoDefault(false);
    cancelButton->hide();
    // The window is the context object, so the connection ends with it.
    QObject::connect(cancelButton, &QPushButton::clicked, window, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });
    stamp = NewPlainLabel(QStringLiteral("stampLabel"), QStringLiteral("Zeit des letzten Updates"), window);
    stamp->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

void RunStateView::AddTo(QBoxLayout* row) {
    row->addWidget(progress, 0, Qt::AlignTop);
    row->addWidget(cancelButton, 0, Qt::AlignTop);
    row->addWidget(stamp, 0, Qt::AlignTop);
}

void RunStateView::SetUpdateButton(QToolBar* toolBar, QAction* updateAction, const QIcon& picture) {
    bar = toolBar;
    action = updateAction;
    icon = picture;
}

void RunStateView::Show(bool running, int done, int planned, const QString& stampText) {
    if (running) {
        if (planned > 0) {
            progress->setRange(0, planned);
            // QProgressBar ignores a value outside its range, so 8 done of 7 planned is shown as
            // 7.
            progress->setValue(std::min(done, planned));
            progress->setFormat(LoadText(IDS_UPDATE_RUNNING) + QStringLiteral(" %v von %m"));
        } else {
            progress->setRange(0, 0); // busy, until the run knows its requests
            progress->setFormat(LoadText(IDS_UPDATE_RUNNING));
        }
        progress->setAccessibleDescription(progress->text());
    }
    progress->setVisible(running);
    cancelButton->setVisible(running);
    stamp->setText(stampText);
    if (action)
        TurnButton(running);
}

void RunStateView::TurnButton(bool running) {
    if (running) {
        // Twelve steps of 30 degrees make a full circle: step 3 is 90 degrees, and 11 is followed
        // by 0.
        step = (step + 1) % 12;
        const QSize size = bar->iconSize();
        const QPixmap picture = icon.pixmap(size, window->devicePixelRatioF());
        QPixmap turned(picture.size());
        // On a screen with ratio 2 an icon of 16 has 32 pixels; with the ratio set, the painter
        // still counts in 16ths and the centre is 8, 8.
        turned.setDevicePixelRatio(picture.devicePixelRatio());
        turned.fill(Qt::transparent);
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        // Moving the origin to the centre and back makes the picture turn in place, not around its
        // top left corner.
        painter.translate(centre);
        painter.rotate(30.0 * step);
        painter.translate(-centre);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        action->setIcon(QIcon(turned));
    } else if (turning) {
        // Reached only in the first call after a run; further idle calls leave the icon as it is.
        action->setIcon(icon);
    }
    turning = running;
    const QString prompt = running ? LoadText(IDS_UPDATE_RUNNING) : LoadText(IDS_START_UPDATE);
    action->setToolTip(prompt);
    if (QWidget* button = bar->widgetForAction(action))
        button->setAccessibleDescription(prompt);
}
