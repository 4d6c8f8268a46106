// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PushTransition.h"

#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace {

// One frame of the screen: a slide starts one frame in, so its first frame
// already shows the picture moving, never its place alone.
constexpr int kFrameMs = 16;

QPoint offsetFor(PushEdge edge, const QSize& size) {
    switch (edge) {
    case PushEdge::Left: return {-size.width(), 0};
    case PushEdge::Right: return {size.width(), 0};
    case PushEdge::Top: return {0, -size.height()};
    case PushEdge::Bottom: return {0, size.height()};
    }
    return {};
}

// A picture of the widget over the window, sliding from `start` to `end`
// (window coordinates) and removed when it arrives.
void slideGhost(QWidget* widget, const QPixmap& picture, const QRect& clip, QPoint start, QPoint end, int ms,
                bool cover) {
    QWidget* window = widget->window();
    // The clip keeps the picture inside the place the widget occupies.
    auto* frame = new QWidget(window);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setGeometry(clip);
    // Sliding in, the frame hides the widget itself until the picture arrives.
    frame->setAutoFillBackground(cover);
    auto* ghost = new QLabel(frame);
    ghost->setPixmap(picture);
    ghost->resize(picture.size() / picture.devicePixelRatio());
    ghost->move(start - clip.topLeft());
    frame->show();
    frame->raise();
    auto* a = new QPropertyAnimation(ghost, "pos", frame);
    a->setDuration(ms);
    a->setStartValue(start - clip.topLeft());
    a->setEndValue(end - clip.topLeft());
    QObject::connect(a, &QPropertyAnimation::finished, frame, &QObject::deleteLater);
    a->start();
    if (cover) a->setCurrentTime(std::min(kFrameMs, ms));
}

}  // namespace

void pushIn(QWidget* widget, PushEdge from, int ms) {
    if (!widget || !widget->isHidden()) return;
    widget->show();
    if (!widget->window()->isVisible() || ms <= 0) return;
    if (QWidget* p = widget->parentWidget(); p && p->layout()) p->layout()->activate();
    const QRect home(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    if (home.isEmpty()) return;
    const QPixmap picture = widget->grab();
    slideGhost(widget, picture, home, home.topLeft() + offsetFor(from, home.size()), home.topLeft(), ms, true);
}

void pushOut(QWidget* widget, PushEdge towards, int ms) {
    if (!widget || widget->isHidden()) return;
    const bool animate = widget->window()->isVisible() && ms > 0 && !widget->size().isEmpty();
    const QRect home(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const QPixmap picture = animate ? widget->grab() : QPixmap();
    widget->hide();
    if (animate) slideGhost(widget, picture, home, home.topLeft(), home.topLeft() + offsetFor(towards, home.size()), ms,
                           false);
}
