/*
 * Measures how readable Tunvale's windows are by rendering them and computing contrast ratios from
 * the pixels. For captions, captionOf picks the text, captionContrast works out the box it takes,
 * and areaContrast counts the colours there; header rows, lyric lines and button pictures hand
 * their rectangles to areaContrast directly. The style sheet on qApp is shared by the whole
 * process, so each test sets it before measuring and clears it at its end. Pending events are
 * processed before pixels are read, because showing a window or changing the skin takes effect
 * partly through them.
 */
#include "apprig.h"

#include "app/mainwindow.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyricwindow.h"
#include "playback/statuswindow.h"
#include "playlist/historywindow.h"
#include "playlist/playlistwindow.h"
#include "search/candidatelist.h"
#include "search/candidatewindow.h"
#include "support/loopbackserver.h"
#include "widgets/picturebutton.h"
#include "widgets/textgridview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is first
// made linear, since sRGB values are not proportional to light; the weights add up to 1. Alpha is
// ignored.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
           + 0.0722 * channel(qBlue(rgb));
}

// The order of the arguments does not matter, as the lighter colour always goes on top. Equal
// colours give 1, black on white gives 1.05 / 0.05 = 21, and #777777 on white about 4.5.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of what is drawn in area of widget: its most common colour is
// the background, the pixel farthest from it the ink of the text or glyph.
double areaContrast(QWidget *widget, QRect area)
{
    // Cut from the whole window, as the user sees it with what lies beneath.
    QWidget *window = widget->window();
    // The grab is cropped to the widget, so its pixel (0, 0) is the widget's top left corner and
    // area can stay in widget coordinates.
    const QImage image =
        window->grab(QRect(widget->mapTo(window, QPoint()), widget->size())).toImage();
    // On a scaled display the image has more pixels than the widget has units: at a ratio of 2,
    // point (10, 4) is read from pixel (20, 8).
    const qreal scale = image.devicePixelRatio();
    // Clipping keeps the reads inside the image. An area wholly outside the widget becomes empty,
    // nothing is counted, and the result is 1.0, which misses every threshold used here.
    area = area.intersected(widget->rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(int(x * scale), int(y * scale)) & 0xffffff];
    QRgb background = 0;
    // Starts below any count so the first colour is always taken. Hash order settles ties; with
    // just two colours the result is the same either way.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // An area of one colour stays at 1.0. Taking the farthest colour keeps the blended edge pixels
    // of smoothed text from lowering the result.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// The contrast of a caption as drawn, in the box its text takes.
double captionContrast(QWidget *widget, const QString &text)
{
    const QSize box = widget->fontMetrics().size(Qt::TextSingleLine, text);
    QRect area(QPoint(), box);
    // The indicator of a radio button would be counted as ink, so the box starts where the style
    // puts the contents and is then centred vertically: a 16 high text in a 30 high button starts
    // at 7.
    if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        const QRect contents =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        area.moveTopLeft(contents.topLeft());
        area.moveTop((widget->height() - box.height()) / 2);
    } else if (qobject_cast<QLabel *>(widget))
        area.moveTopLeft(widget->contentsRect().topLeft());
    else
        area.moveCenter(widget->rect().center());
    // The text box can be larger than the widget; areaContrast cuts it to the widget.
    return areaContrast(widget, area);
}

// Replaces the style sheet of the whole application. When the file cannot be opened the old sheet
// stays in force, so callers must check the result or they would measure the wrong skin.
bool applySkin(const char *skinName)
{
    QFile skin(QStringLiteral(TUNVALE_SOURCE_DIR "/skin/") + QLatin1String(skinName));
    if (!skin.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    return true;
}

// Label text is trimmed, so a label of spaces counts as having no caption. Other kinds of widget
// give an empty string, which the caller skips.
QString captionOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text().trimmed();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    return {};
}

// Every window of Tunvale in every shipped skin: each visible label and button
// caption stands out from what it is drawn on (contrast ratio of at least 3,
// measured on the rendered pixels), with single-song repeat off and on.
TEST(SkinContrast, CaptionsStandOutInEveryShippedSkin)
{
    for (const char *skinName : {"default.skn", "midnight.skn"}) {
        SCOPED_TRACE(skinName);
        // Applied before the rig starts, so the application starts under this skin.
        ASSERT_TRUE(applySkin(skinName));
        AppRig rig;
        rig.start();
        Application &app = *rig.app;
        app.panel().setStatusLine(QStringLiteral("月亮代表我的心"));
        for (bool repeat : {false, true}) {
            app.options().set(Options::RepeatSong, repeat);
            const QList<QWidget *> windows = {
                &app.mainWindow(), &app.playlistWindow(), &app.candidateWindow(),
                &app.historyWindow(), &app.statusWindow()};
            for (QWidget *window : windows) {
                window->show();
                QApplication::processEvents();
                // Optional pictures for looking at by eye: the variable names a folder, and the
                // file name joins skin, window class and 0 or 1 for repeat. A failed save does not
                // fail the test.
                if (!qEnvironmentVariableIsEmpty("TUNVALE_SKIN_PICTURES"))
                    window->grab().save(qEnvironmentVariable("TUNVALE_SKIN_PICTURES") + u'/'
                                        + QLatin1String(skinName) + u'-'
                                        + window->metaObject()->className()
                                        + QString::number(repeat) + QStringLiteral(".png"));
                const QList<QWidget *> children = window->findChildren<QWidget *>();
                for (QWidget *child : children) {
                    const QString text = captionOf(child);
                    if (text.isEmpty() || !child->isVisible() || child->width() < 4)
                        continue;
                    EXPECT_GE(captionContrast(child, text), 3.0)
                        << child->objectName().toStdString() << " \"" << text.toStdString()
                        << "\" repeat " << repeat;
                }
                window->hide();
            }
        }
        app.closeMainWindow();
    }
    qApp->setStyleSheet(QString());
}

// What is not a caption stands out too: the grids' fixed header rows (the
// candidate list's "状态"), the lyric lines, and the pictures of the transport
// buttons.
TEST(SkinContrast, HeaderRowsLyricsAndPicturesStandOutInEveryShippedSkin)
{
    for (const char *skinName : {"default.skn", "midnight.skn"}) {
        SCOPED_TRACE(skinName);
        ASSERT_TRUE(applySkin(skinName));
        AppRig rig;
        rig.start();
        Application &app = *rig.app;

        app.candidateWindow().show();
        QApplication::processEvents();
        auto *grid = app.candidateWindow().findChild<TextGridView *>();
        ASSERT_NE(grid, nullptr);
        // Row 0 of the model is the header row. visualRect answers in viewport coordinates, hence
        // the viewport is measured and not the grid.
        const QRect header = grid->visualRect(grid->model()->index(0, CandidateList::Status));
        EXPECT_GE(areaContrast(grid->viewport(), header), 3.0) << "candidate header row";
        app.candidateWindow().hide();

        LyricWindow &lyrics = app.lyricWindow();
        lyrics.show();
        QListView *list = lyrics.list();
        app.lyricActions().listModel().setLines({QStringLiteral("月亮代表我的心")});
        QApplication::processEvents();
        const QRect line = list->visualRect(list->model()->index(0, 0));
        // Lyrics are held to 4.5, the WCAG AA minimum for ordinary text; 3.0 is its minimum for
        // large text and graphics.
        EXPECT_GE(areaContrast(list->viewport(), line), 4.5) << "lyric line";
        lyrics.hide();

        app.mainWindow().show();
        QApplication::processEvents();
        for (const char *name : {"btnpre", "btnplay", "btnpause", "btnstop", "btnnext",
                                 "Button9"}) {
            auto *button = app.mainWindow().findChild<QToolButton *>(QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            // Only the icon's box in the middle of the button is measured, so a border cannot pass
            // for the picture.
            QRect picture(QPoint(), button->iconSize());
            picture.moveCenter(button->rect().center());
            EXPECT_GE(areaContrast(button, picture), 3.0) << name;
        }
        app.closeMainWindow();
    }
    qApp->setStyleSheet(QString());
}

// A transport picture takes the caption colour of the skin applied now, also
// when the skin changes while the button is shown.
TEST(SkinContrast, PicturesFollowASkinChange)
{
    PictureButton button(QStyle::SP_MediaPlay);
    button.show();
    const QColor plain = button.glyphColour();
    EXPECT_EQ(plain, button.palette().color(QPalette::ButtonText));
    // Both colours are fixed here, which makes the expected contrast known: about 11.8, far above
    // the 3.0 asked for below.
    qApp->setStyleSheet(QStringLiteral("QToolButton { color: #c8ffc8; background: #2a3038; }"));
    QApplication::processEvents();
    EXPECT_EQ(button.glyphColour(), QColor(0xc8, 0xff, 0xc8));
    QRect picture(QPoint(), button.iconSize());
    picture.moveCenter(button.rect().center());
    EXPECT_GE(areaContrast(&button, picture), 3.0);
    qApp->setStyleSheet(QString());
    QApplication::processEvents();
    // Clearing the sheet must bring back the first colour, so a colour cached from the skin would
    // show up here.
    EXPECT_EQ(button.glyphColour(), plain);
}

} // namespace
