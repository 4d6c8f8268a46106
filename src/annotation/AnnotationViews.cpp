// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationViews.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include "platform/Alerts.h"
#include "platform/Localized.h"

// Paints annotations over a mode's picture and handles the alerts around them. Each view stores a
// callback rather than a list, so every paint asks the mode for its present objects or band, and a
// change shows at the next repaint. The view itself takes no part in pointer handling.
void makeAnnotationViewTransparent(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAutoFillBackground(false);
}

AnnotationObjectsView::AnnotationObjectsView(QWidget* parent, std::function<AnnotationList()> objects,
                                             AnnotationPaintOptions options)
    : QWidget(parent), objects_(std::move(objects)), options_(options) {
    makeAnnotationViewTransparent(this);
}

void AnnotationObjectsView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    layer_.paint(p, height(), objects_(), options_, e->rect());
}

AnnotationBandView::AnnotationBandView(QWidget* parent, std::function<std::shared_ptr<AnnotationObject>()> band)
    : QWidget(parent), band_(std::move(band)) {
    makeAnnotationViewTransparent(this);
}

void AnnotationBandView::paintEvent(QPaintEvent*) {
    const auto band = band_();
    // A null band and a hidden one both draw nothing, so the slot may be emptied at any moment
    // between paints.
    if (!band || !band->isDrawBoundingBox) return;
    QPainter p(this);
    paintSelectionFrame(p, height(), band->mutablePathRef_BoundingBox);
}

bool inkFadeHeldByAlert() {
    const QWidget* modal = QApplication::activeModalWidget();
    // A window-modal sheet is an active modal widget too, so the modality has to be compared.
    return modal && modal->windowModality() == Qt::ApplicationModal;
}

bool confirmClearAllAnnotations(QWidget* parent) {
    Alert a;
    a.style = Alert::Style::Warning;
    a.messageText = Localized("Annotation!");
    a.informativeText = Localized("Do you really want to clear all of your annotations?");
    a.buttons = {Localized("Clear All"), Localized("Cancel")};
    // 0 stands for the first entry of a.buttons, so their order matters here.
    return showAlert(a, parent) == 0;
}
