// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every named image of the windows ("Link_USB", "Mask_Normal", "Pen",
// "Shape_Triangle", ...) comes from here, keyed by its name. An image is a
// standard icon of the freedesktop icon theme where one fits (the desktop's
// theme, else the fallback theme that scripts/install-deps installs), or one
// of our own small drawings (app/ImageDrawings.h) where none does: every name
// has a drawing, so no button is blank on a desktop without either theme.
// Main thread only, like every QPixmap.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class BarButton;
class QLabel;

// Points the icon lookup at the fallback theme; called once at start (and by
// the first image asked for, whichever comes first).
void installIconTheme();
// The theme used when the desktop names none or lacks an icon.
QString fallbackIconThemeName();

// The named image at its own size in points; a null pixmap for a name the
// table does not know. Made once, then served from a cache.
QPixmap namedImage(const QString& name);
// Our own drawing of a name at the same size: what shows where no icon theme
// has the name's standard icon. Null for an unknown name.
QPixmap ownDrawingOf(const QString& name);
// The name's image as a screen of that scale factor shows it (not cached).
QPixmap namedImageAtScale(const QString& name, qreal scale);
// Its size in points, or an empty size for an unknown name.
QSize namedImageSize(const QString& name);
bool hasNamedImage(const QString& name);
// Every name of the table.
QStringList namedImageNames();
// Whether a name is drawn by us (false: a theme icon was found for it).
bool isOwnDrawing(const QString& name);

// Gives a tool-bar button its four looks from a name: "Mask" takes
// "Mask_Normal", "Mask_Hover", "Mask_Pressed" and, for the selected look,
// "Mask_Selected" or else "Mask_Pressed"; a name without state variants
// ("Pen") serves every state. The button repaints at once.
void setBarButtonImages(BarButton* button, const QString& name);
// The same looks made when the button first needs them (BarButton::
// setImagesWhenNeeded), or after the first mode window's paint if it is not
// needed before; the name is remembered at once. Main thread only.
void setBarButtonImagesWhenNeeded(BarButton* button, const QString& name);
// Shows a named image in an image view and remembers the name in its
// "imageName" property.
void setNamedImage(QLabel* view, const QString& name);
