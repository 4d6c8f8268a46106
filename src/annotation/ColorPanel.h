// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing colour's panel of a mode window: one non-modal colour dialog
// per window (with alpha, without buttons), made at its first opening and
// found again by its object name, showing the current colour and reporting
// each change the user makes.

#include <QColor>
#include <QString>

#include <functional>

class QColorDialog;
class QWidget;

// Shows (and raises) the window's panel named `name`, made on first use
// with `changed` as its receiver; the panel takes `current`.
QColorDialog* showColorPanel(QWidget* window, const QString& name, const QColor& current,
                             const std::function<void(const QColor&)>& changed);
