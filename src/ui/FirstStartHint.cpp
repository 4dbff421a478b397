/*
 * Builds a framed hint with two wrapped texts on the left and the sample list button on the right.
 * It only lays them out: the button is not connected here, so whoever owns the hint takes it from
 * SampleButton, and also decides when to show the frame.
 */
#include "FirstStartHint.h"

#include "PlainLabel.h"
#include "TodaysFeeds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

FirstStartHint::FirstStartHint(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("firstStartHint"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    QLabel* text = NewPlainLabel(QStringLiteral("firstStartText"), QStringLiteral("Hinweis"), this);
    text->setText(QStringLiteral(
        "Noch keine Werte. Über Optionen → Kursauswahl Werte hinzufügen oder eine Kursliste importieren."));
    text->setWordWrap(true);
    text->setAccessibleName(text->text());
    // What the sample list brings along besides its securities.
    QLabel* news = NewPlainLabel(QStringLiteral("firstStartNews"), QStringLiteral("Hinweis"), this);
    // first() needs at least one feed in TodaysFeeds.
    news->setText(QStringLiteral("Die Beispielliste bringt als Nachrichtenquelle den Feed %1 mit.")
                      .arg(TodaysFeeds().first().name));
    news->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(text);
    texts->addWidget(news);
    layout->addLayout(texts, 1);
    sampleButton = new QPushButton(QStringLiteral("&Beispielliste laden"), this);
    sampleButton->setObjectName(QStringLiteral("sampleListButton"));
    // Spelled out without the "&", which only marks the shortcut key.
    sampleButton->setAccessibleName(QStringLiteral("Beispielliste laden"));
    sampleButton->setAccessibleDescription(
        QStringLiteral("Importiert die mitgelieferte Kursliste Beispiel.tkl"));
    // Inside a dialog, Enter could otherwise press the button and start the import.
    sampleButton->setAutoDefault(false);
    layout->addWidget(sampleButton, 0, Qt::AlignVCenter);
    // Hidden explicitly, so that showing the parent does not bring the hint up with it.
    hide();
}
