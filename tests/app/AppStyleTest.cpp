// SPDX-License-Identifier: GPL-3.0-or-later
// The program's style draws the tool-bar extension arrows Qt's own style
// draws, pixel for pixel, whichever way the application and the asking
// option write.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>
#include <optional>

#include "app/AppStyle.h"

namespace {

// Compares the tool-bar extension arrows of AppStyle with those of a Qt style created under the
// same name, for both session directions and, within each, for no option, a left-to-right option
// and a right-to-left one. Both icons are turned into images of one pixel format, so equality is a
// plain pixel comparison. The session direction belongs to the whole application, so the test
// saves it first and puts it back after the loops.
QImage pixels(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(AppStyle, TheExtensionArrowsAreQtsOwnInEitherDirection) {
    const QString base = QApplication::style()->name();
    const std::unique_ptr<QStyle> qt(QStyleFactory::create(base));
    ASSERT_TRUE(qt);
    AppStyle app(base);
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    struct Arrow {
        const char* name;
        QStyle::StandardPixmap which;
    } arrows[] = {{"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton},
                  {"vertical", QStyle::SP_ToolBarVerticalExtensionButton}};
    const std::optional<Qt::LayoutDirection> asked[] = {std::nullopt, Qt::LeftToRight, Qt::RightToLeft};
    bool sawMirrored = false;
    for (const Qt::LayoutDirection session : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(session);
        for (const Arrow& arrow : arrows) {
            for (const auto& direction : asked) {
                SCOPED_TRACE(std::string(arrow.name) + (session == Qt::RightToLeft ? ", session RTL" : ", session LTR") +
                             (!direction ? ", no option" : *direction == Qt::RightToLeft ? ", option RTL" : ", option LTR"));
                QStyleOption option;
                if (direction) option.direction = *direction;
                // A null option leaves a style nothing but the application's direction to go by; a
                // given option brings its own.
                const QStyleOption* o = direction ? &option : nullptr;
                const QIcon ours = app.standardIcon(arrow.which, o), theirs = qt->standardIcon(arrow.which, o);
                // With no sizes the loop below would run zero times and the case would pass
                // without comparing a pixel.
                ASSERT_FALSE(theirs.availableSizes().isEmpty());
                EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
                for (const QSize size : theirs.availableSizes()) {
                    EXPECT_TRUE(pixels(ours, size) == pixels(theirs, size)) << size.width() << "x" << size.height();
                    const QImage ltr = pixels(qt->standardIcon(arrow.which), size);
                    // Counted in the left-to-right session alone: there the call without an option
                    // gives the left-to-right arrow to compare with, while in the other session
                    // that same call follows the right-to-left direction.
                    if (pixels(theirs, size) != ltr && session == Qt::LeftToRight) sawMirrored = true;
                }
            }
        }
    }
    QGuiApplication::setLayoutDirection(before);
    // The cases differ: Qt's right-to-left horizontal arrow is not its left-to-right one.
    EXPECT_TRUE(sawMirrored);
}

}  // namespace
