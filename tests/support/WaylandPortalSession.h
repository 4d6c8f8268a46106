// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Wayland desktop of the test's own, for the screen pictures that only the
// desktop portal gives there: a private session bus, a PipeWire daemon with
// its session manager, the portal stand-in (tests/fixtures/screen_portal_main.cpp)
// that answers each session with a GStreamer stream of its own into PipeWire,
// and a headless compositor (with Xwayland where asked). Everything is
// stopped with the test.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <string>

struct WaylandPortalOptions {
    bool refuseCast = false;  // the user closes the screen-cast dialog, each time
    int refuseFirstCasts = 0;  // the user closes the first this many dialogs, then agrees
    bool monitorsOnly = false;  // the portal casts displays only
    bool x11 = false;  // the child shows through Qt's X11 plug-in on the compositor's Xwayland
};

// The display of the session, and the size of the stream and of the screenshot.
inline constexpr int kPortalDisplayWidth = 1024, kPortalDisplayHeight = 768;

// In the test's own process: starts the session, runs the test named by
// `gtestFilter` again in a child on its display (platform wayland), reports
// the child's result as this test's and gives false. In that child: true, and
// the test goes on. Skips, saying why, where one of the pieces cannot run here.
bool inWaylandPortalSession(const QString& gtestFilter, const WaylandPortalOptions& options = {});

// In the child: the portal stand-in's record of the calls it answered, one a line.
QStringList portalCalls();

class QWidget;
// In the child: the picture the compositor would cast of `window` (its
// content with the decorations' margins around it, grey), handed to the
// stand-in as the window the user picks in its dialog; its size.
QSize offerWindowToPortal(QWidget* window);

// The colour of bar `index` (0 to 6) of the stream's colour bars, BGRA: white,
// yellow, cyan, green, magenta, red, blue.
cv::Vec4b colourBar(int index);
// Whether `picture` (BGRA) shows the stream's colour bars where it shows the
// part `shown` of the stream's picture (stream pixels, scaled to the
// picture's size), each pixel within `tolerance`; at least three bars must be
// in view. `why` tells the first pixel that is not. A window's stream has
// the window's size.
bool showsColourBars(const cv::Mat& picture, const QRect& shown, std::string* why = nullptr, int tolerance = 24,
                     const QSize& stream = QSize(kPortalDisplayWidth, kPortalDisplayHeight));
