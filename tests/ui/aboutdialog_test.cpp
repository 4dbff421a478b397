/*
 * Opens the about dialog as a real window and checks what a user would find there: the texts in
 * its two boxes, the two pictures, the ways to close it and its behaviour when resized. Widgets
 * are looked up by object name, so a renamed widget fails the test at the lookup. Pictures are
 * judged by counting coloured pixels, first in the label's pixmap and then in a grab of the shown
 * dialog. Tests that depend on visibility or screen contents first wait until the window is
 * exposed.
 */
#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Number of pixels that are neither transparent nor (near) white or black:
// a picture that failed to render, or rendered as a single flat colour, has none.
int ColouredPixels(const QPixmap& pixmap) {
    // Brings any pixmap to one format with an alpha channel before the pixels are read.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Low saturation rules out white and greys, low value the near blacks. Pure red has
            // 255 for both and counts, while a light grey of 200, 200, 200 has saturation 0 and
            // does not.
            if (c.alpha() > 128 && c.hsvSaturation() > 60 && c.value() > 40)
                ++coloured;
        }
    return coloured;
}

// With TICKORA_SHOTS set to a directory, the rendered dialog is kept there as a PNG.
void KeepShot(QWidget* widget, const char* name) {
    const QString dir = qEnvironmentVariable("TICKORA_SHOTS");
    // The result of save() is not looked at, so a directory that cannot be written to does not
    // fail a test.
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Takes direct children only, so labels inside nested widgets are left out.
QStringList LabelTexts(const QWidget* parent) {
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts.append(label->text());
    return texts;
}
} // namespace

TEST(AboutDialog, ShowsNameVersionTermsRightsAndContactLines) {
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    auto* product = dialog.findChild<QGroupBox*>(QStringLiteral("productBox"));
    auto* info = dialog.findChild<QGroupBox*>(QStringLiteral("infoBox"));
    ASSERT_TRUE(product && info);
    EXPECT_EQ(product->title(), QStringLiteral("Tickora"));
    EXPECT_EQ(info->title(), QStringLiteral("Info"));

    // A label may hold several lines, so the texts are joined and split again. The test then
    // counts lines, however they are spread over labels, and the blank third line is kept.
    const QStringList version = LabelTexts(product).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    ASSERT_EQ(version.size(), 4);
    EXPECT_EQ(version[0], QStringLiteral("Version 1.0"));
    EXPECT_EQ(version[1], QStringLiteral("Freeware"));
    EXPECT_EQ(version[2], QString());
    EXPECT_TRUE(version[3].contains(QStringLiteral("Tickora"))) << version[3].toStdString();

    // Six contact lines: an invitation to send reports and suggestions to the
    // project, with no address anyone could write to.
    const QStringList contact = LabelTexts(info);
    ASSERT_EQ(contact.size(), 6);
    const QString all = contact.join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Fehlerberichte")));
    EXPECT_TRUE(all.contains(QStringLiteral("Vorschläge")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tickora")));
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("@|https?:|www\\.|\\.de\\b|\\.com\\b"))));
    // A child is visible only while its window is shown, so this relies on the show() above.
    // Labels without text may be hidden.
    for (const QLabel* label : info->findChildren<QLabel*>())
        EXPECT_TRUE(label->isVisible() || label->text().isEmpty());
}

TEST(AboutDialog, ShowsItsOwnPicturesFromTheResources) {
    AboutDialog dialog;
    EXPECT_TRUE(QFile::exists(AboutDialog::PictureResource()));
    for (const char* name : {"banner", "picture"}) {
        SCOPED_TRACE(name);
        auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        ASSERT_TRUE(label);
        const QPixmap pixmap = label->pixmap();
        ASSERT_FALSE(pixmap.isNull());
        // More than one pixel in twenty must be coloured. At 90 by 82 pixels that would be more
        // than 7380 / 20 = 369.
        EXPECT_GT(ColouredPixels(pixmap), pixmap.width() * pixmap.height() / 20);
    }
    // The banner is a wide strip, the picture about as high as wide.
    const QSize banner = dialog.findChild<QLabel*>(QStringLiteral("banner"))->size();
    const QSize picture = dialog.findChild<QLabel*>(QStringLiteral("picture"))->size();
    EXPECT_GT(banner.width(), 5 * banner.height());
    // The cast avoids an integer division. 90 / 82 is about 1.10, so ratios from about 1.0 to 1.2
    // are accepted.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 90.0 / 82.0, 0.1);

    // And they reach the screen: the rendered dialog has the pictures' colours where they sit.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPixmap shot = dialog.grab();
    KeepShot(&dialog, "about");
    for (const char* name : {"banner", "picture"}) {
        SCOPED_TRACE(name);
        const QLabel* label = dialog.findChild<QLabel*>(QLatin1String(name));
        // mapTo() gives the label's place in dialog coordinates, which are those of the grab, even
        // if the label sits inside another widget.
        const QRect area(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        EXPECT_GT(ColouredPixels(shot.copy(area)), area.width() * area.height() / 20);
    }
}

// Each way of closing gets a new dialog, so the second check does not start from one that is
// already closed.
TEST(AboutDialog, ClosesWithOkAndWithEscape) {
    {
        AboutDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box && box->button(QDialogButtonBox::Ok));
        // OK has to be the only button in the box.
        EXPECT_EQ(box->buttons().size(), 1);
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        // The click must accept the dialog, not merely hide it.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        AboutDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(AboutDialog, CanBeResizedAndKeepsItsBoxes) {
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize start = dialog.size();
    dialog.resize(start * 2);
    // Gives the event loop time to carry out the resize and the new layout before sizes are read.
    QTest::qWait(10);
    // The exact double size shows that no fixed or maximum size holds the dialog back.
    EXPECT_EQ(dialog.size(), start * 2);
    auto* info = dialog.findChild<QGroupBox*>(QStringLiteral("infoBox"));
    // The box must grow with the window: it has to be wider than the whole dialog was at the
    // start.
    EXPECT_GT(info->width(), start.width());
    EXPECT_TRUE(dialog.rect().contains(info->geometry()));
}
