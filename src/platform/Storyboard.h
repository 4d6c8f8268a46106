// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Maps segue and controller identifiers ("Main_Segue",
// "AboutSettingStoryboard", ...) to the factories that build their windows.

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

class Storyboard {
public:
    enum class Presentation {
        Window,  // a window of its own
        Sheet,   // a window-modal dialog over the sender's window
        Popover, // a pop-up beside the sender that closes on a click outside it
    };
    // The side of its anchor a pop-up prefers.
    enum class PopoverSide { Left, Right };
    using Factory = std::function<QWidget*(QWidget* sender)>;

    static void registerSegue(const QString& identifier, Factory factory,
                              Presentation presentation = Presentation::Window);
    static void registerController(const QString& identifier, Factory factory);
    static bool hasSegue(const QString& identifier);
    // Builds the destination and shows it; returns it (nullptr for an unknown identifier).
    static QWidget* performSegue(const QString& identifier, QWidget* sender);
    static QWidget* instantiateController(const QString& identifier, QWidget* parent = nullptr);

    // Shows content in a pop-up window (Qt::Popup) beside the anchor, top edges
    // aligned, on the preferred side, or on the other one when the screen has
    // no room there. The pop-up takes the content's size hint (the content keeps its
    // own size, so a hint smaller than the content shows its top-left part),
    // closes on a click outside and deletes itself and the content when it
    // closes. A pop-up opened from inside another one belongs to it and goes
    // with it. Returns the pop-up window.
    static QWidget* presentPopover(QWidget* content, QWidget* anchor, PopoverSide side = PopoverSide::Left);
    // A screen reader finds the open pop-ups among the application's windows
    // (Qt leaves pop-up windows out of its accessibility tree). Once, before
    // any window is made.
    static void makePopoversAccessible();
    // Where a pop-up of this size goes beside the anchor (global coordinates).
    static QRect popoverFrame(const QRect& anchor, const QSize& size, const QRect& screen,
                              PopoverSide side = PopoverSide::Left);
};

