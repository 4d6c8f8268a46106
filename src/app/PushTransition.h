// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short push transition of the bars and panels: the widget is shown or
// hidden at once, and a picture of it slides in from, or out towards, one
// edge. Its state never waits for the animation.

class QWidget;

enum class PushEdge { Left, Right, Top, Bottom };

// Shows the widget, sliding in from `from`; nothing when it is already shown.
void pushIn(QWidget* widget, PushEdge from, int milliseconds);
// Hides the widget, sliding out towards `towards`; nothing when it is already hidden.
void pushOut(QWidget* widget, PushEdge towards, int milliseconds);
