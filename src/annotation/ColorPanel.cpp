// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/ColorPanel.h"

#include <QColorDialog>

// Finds the window's colour dialog by object name or builds it, then shows it with the given
// colour.
QColorDialog* showColorPanel(QWidget* window, const QString& name, const QColor& current,
                             const std::function<void(const QColor&)>& changed) {
    auto* panel = window->findChild<QColorDialog*>(name);
    if (!panel) {
        panel = new QColorDialog(window);
        panel->setObjectName(name);
        panel->setOption(QColorDialog::ShowAlphaChannel);
        panel->setOption(QColorDialog::NoButtons);
        panel->setModal(false);
        // Connected only on creation: a later call's `changed` is not used while the panel exists.
        QObject::connect(panel, &QColorDialog::currentColorChanged, window, changed);
    }
    // A differing colour emits currentColorChanged, so `changed` can run from here.
    panel->setCurrentColor(current);
    panel->show();
    panel->raise();
    return panel;
}
