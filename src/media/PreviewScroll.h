// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview's scroll area: where a rendered picture sits in it and where
// it opens after the first render, in the render chain's terms.

#include <QSize>

#include <cstdint>

#include "platform/Geometry.h"

class QScrollArea;

// Aligns the scroll area so that a document smaller than the visible area
// sits in its middle, as the clip view's frame says; returns that frame.
Rect alignDocumentInClipView(QScrollArea* scroll, QSize document);
// Scrolls to where the preview scale opens a first-rendered picture of
// `image` size in a clip of `clip` size.
void scrollToFirstRender(QScrollArea* scroll, int64_t previewScale, QSize image, QSize clip);
