// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Open on an empty pane: a panel over the pane's window that chooses one
// image file of a type the application reads; the choice goes into the
// pane's shared state and the split screen is told to show it.

#include <QStringList>

#include "menus/MenuTarget.h"

// The file types the image reader knows, as extensions ("png", "jpg", ...).
QStringList readableImageTypes();
// Runs the panel for the pane; nothing is stored or posted when it is cancelled.
void openImageForPane(const MenuTarget& target);
