// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A click on a tool-bar button as the user makes it.

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "app/BarButton.h"
#include "support/TestUtil.h"

// The button toggles on release, its action follows.
inline void clickBarButton(BarButton* b) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(b, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(b, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(b, &release);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    pumpFor(5);
}
