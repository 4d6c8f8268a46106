// SPDX-License-Identifier: GPL-3.0-or-later
// The fading-ink beat: every 0.2 s the shown page's strokes lose their step
// of opacity and those that reach 0 leave the page.

#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "app/MyWBPageObjs.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

void WhiteBoardViewController::timer_Processing_DisappearInk() {
    if (!isDisappearInkObjs_UpdateDataDone) return;
    const auto page = shownWBPage();
    if (!page || page->arrayDisappearInkObjs.empty()) return;
    page->arrayDisappearInkObjs = fadeDisappearInk(page->arrayDisappearInkObjs);
    ui->View_DisappearInk->update();
    if (isDisappearInkObjs_UpdateDataDone && page->arrayDisappearInkObjs.empty()) {
        // The last stroke is gone: the page picture once, then the beat rests.
        refreshShownPage(false);
        isDisappearInkObjs_UpdateDataDone = false;
    }
}
