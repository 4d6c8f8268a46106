// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PreviewScroll.h"

#include <QScrollArea>
#include <QScrollBar>

#include "media/RenderChain.h"

// Hands Qt sizes to the render chain's geometry and applies the answers to the scroll area, a
// frame's origin as an alignment and a target point as scroll bar values.
Rect alignDocumentInClipView(QScrollArea* scroll, QSize document) {
    const QSize clip = scroll->viewport()->size();
    const Rect frame = RenderChain::clipViewFrameForDocument({double(document.width()), double(document.height())},
                                                             {double(clip.width()), double(clip.height())});
    // The scroll area shifts a smaller document to the middle exactly as the frame says.
    Qt::Alignment a;
    a |= frame.origin.x > 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    // The sign is the reverse of the horizontal test: a negative y centres, zero or more pins to
    // the top.
    a |= frame.origin.y < 0 ? Qt::AlignVCenter : Qt::AlignTop;
    scroll->setAlignment(a);
    return frame;
}

void scrollToFirstRender(QScrollArea* scroll, int64_t previewScale, QSize image, QSize clip) {
    const Size doc{double(image.width()), double(image.height())};
    const Point target = RenderChain::firstRenderScrollTarget(previewScale, doc, clip.width(), clip.height());
    const QPointF values = RenderChain::scrollValuesForTarget(target, doc, {double(clip.width()), double(clip.height())});
    // Qt bounds the value to the bar's current range, so the range must already fit the image.
    scroll->horizontalScrollBar()->setValue(int(values.x()));
    scroll->verticalScrollBar()->setValue(int(values.y()));
}
