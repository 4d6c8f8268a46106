// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying a pane (its close button, or before its device changes) and the
// three adjust buttons beside the mask or spotlight overlay.

#include <QScrollArea>

#include <chrono>
#include <thread>

#include "annotation/AnnotationCodes.h"
#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "app/ImageProvider.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
using VC = SplitScreenViewController;
// The picture is removed once more this long after a pane was emptied.
constexpr int kClearPreviewDelayMs = 300;

using namespace AnnotationToolCode;

// Loads three images from one base name: the suffixes are _Normal, _Hover and _Pressed, and the
// pressed one also serves as the selected image. The button ends up selected whatever its state
// was before, so call this only for a tool that is in use.
void giveImages(BarButton* b, const QString& base) {
    b->setNormalImage(namedImage(base + "_Normal"));
    b->setHoverImage(namedImage(base + "_Hover"));
    b->setHighlightImage(namedImage(base + "_Pressed"));
    b->setSelectedImage(namedImage(base + "_Pressed"));
    // From normal to selected, so the new images are drawn.
    b->setButtonState(0);
    b->setButtonState(3);
}
}  // namespace

// Stops whatever feeds pane n, by kind: network stream, USB session or still picture. With
// keepChoice the selected device index survives, for a caller that is about to change the device;
// without it the index goes back to 0. A pane with nothing to stop only gets its picture geometry
// reset.
void SplitScreenViewController::emptyPane(int n, bool keepChoice) {
    auto& g = gv();
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    const int64_t status = v.nStatus_Preview();
    // Shared by the three branches, and called only where a source was really stopped or removed;
    // otherwise the pane keeps its status and its close button.
    auto emptied = [&] {
        p.setStatus(PreviewStatus_Empty);
        p.Button_Cancel->hide();
        if (p.traits.disablesRecordOnEmpty) ui->Button_Record->setEnabled(false);
    };
    // A network start still waiting for its camera counts as streaming: it is called off.
    const bool starting = p.isParseHandlerRunning && status != PreviewStatus_Streaming;
    // Needs both the pane's trait and a nonzero connection type. A streaming pane that fails
    // either test goes on to the capture session branch.
    if ((status == PreviewStatus_Streaming || starting) && p.traits.closesNetworkStream && g.nConnectionType() != 0) {
        if (p.isParseHandlerRunning) {
            stopWiFiParseHandlerRunning(n);
            if (!keepChoice) v.setIndexOfSelectedSSWiFiDevice(0);
            emptied();
            // The waiting indicator belongs to a start that has not delivered a picture yet, so a
            // pane already streaming has none to hide.
            if (starting) func_Hidden_ProgressIndicatorWaiting(n);
        }
        // Runs even if no handler was active, so a picture left in the pane is still removed after
        // the delay.
        startClearPreviewThread(n);
    } else if (status == PreviewStatus_Streaming) {
        // USB (pane 1 whatever the connection): only a running session is stopped.
        const auto session = p.m_CaptureSession;
        if (session && session->isRunning() && p.m_CaptureSessionQueue) {
            // The session is stopped on its own queue, so the main thread doesn't wait for it. The
            // picture is cleared only after stopRunning returns; cleared earlier, it could be
            // drawn over by a last frame. The lambda has its own copy of the session pointer, so a
            // later change to the pane's member doesn't alter which session stops.
            p.m_CaptureSessionQueue->async([link = link_, session, n] {
                session->stopRunning();
                link->onMain([n](VC& vc) { vc.func_Set_ImageView_Preview_nil(n); });
            });
            // Doesn't wait for the queue: the pane already reads as empty while its session may
            // still be stopping.
            if (!keepChoice) v.setIndexOfSelectedSSDevice(0);
            emptied();
            if (p.traits.clearThreadName) startClearPreviewThread(n);
        }
    } else if (status == PreviewStatus_Image) {
        // A still picture has no source that could draw it again, so it is cleared directly, with
        // no delayed second pass.
        p.clearPicture();
        emptied();
    }
    // Reached for every status, so the picture view returns to the pane's clip rectangle even when
    // nothing was stopped.
    p.ImageView_Preview->setGeometry(toTopLeft(p.rect_ClipView_Preview, p.ScrollView_Preview->height()).toRect());
}

void SplitScreenViewController::Button_Cancel_click(int n) {
    // Logged before emptying, which would overwrite the status.
    if (pane(n).traits.logsStatusOnClose) SysLogf("< nStatus_Preview%d:%ld >", n, long(pane(n).vars().nStatus_Preview()));
    emptyPane(n, false);
}

void SplitScreenViewController::func_Button_Cancel_click(int n) { emptyPane(n, true); }

void SplitScreenViewController::func_Set_ImageView_Preview_nil(int n) { pane(n).clearPicture(); }

namespace {
// Blocks its thread for the delay, so it belongs on a background thread. The clearing itself is
// handed to the main thread, and is skipped if shutdown ends the wait.
void clearPreviewLater(const std::shared_ptr<VC::Link>& link, int n) {
    if (!sleepUnlessShuttingDown(std::chrono::milliseconds(kClearPreviewDelayMs))) return;
    link->onMain([n](VC& vc) { vc.func_Set_ImageView_Preview_nil(n); });
}
}  // namespace

void SplitScreenViewController::threadFunc_ClearPreview(int n) { clearPreviewLater(link_, n); }

void SplitScreenViewController::startClearPreviewThread(int n) {
    // The thread gets its own copy of the link rather than a pointer to the controller, which it
    // might outlive.
    startNamedThread(pane(n).label("threadName_ClearPreview%d"), [link = link_, n] { clearPreviewLater(link, n); });
}

void SplitScreenViewController::func_Set_Button_Cancel_Display(int n) { pane(n).Button_Cancel->show(); }

void SplitScreenViewController::Button_MH_AdjBlack_click() { setOverlayShade(true); }

void SplitScreenViewController::Button_MH_AdjTransparent_click() { setOverlayShade(false); }

void SplitScreenViewController::setOverlayShade(bool black) {
    auto& g = gv();
    // The mask is tested first and takes the shade if both flags are set; with neither set the
    // click does nothing.
    if (g.isSSLBtnSelected_Mask()) {
        ui->View_LBtnExpand_Mask->hide();
        ui->Button_LBE_Mask->setButtonState(black ? 3 : 0);
        ui->Button_LBE_MaskTransparent->setButtonState(black ? 0 : 3);
        const int64_t code = black ? MaskBlack : MaskTransparent;
        // The code is stored before the display update below, so the overlay is redrawn with the
        // new shade.
        g.setNSSLBtnSelected_Mask(code);
        giveImages(ui->Button_Mask, maskImageName(code));
        update_SS_Mask_Display();
    } else if (g.isSSLBtnSelected_Highlight()) {
        ui->View_LBtnExpand_Highlight->hide();
        // The spotlight keeps its shape and takes the shade.
        g.setNSSLBtnSelected_Highlight(spotlightInShade(g.nSSLBtnSelected_Highlight(), black));
        update_SS_Highlight_Display();
    }
}

void SplitScreenViewController::Button_MH_AdjCancel_click() {
    auto& g = gv();
    // Read once up front: the flag is cleared further down, yet the last step still has to know
    // which overlay was closed.
    const bool mask = g.isSSLBtnSelected_Mask();
    if (!mask && !g.isSSLBtnSelected_Highlight()) return;
    if (mask) {
        ui->View_LBtnExpand_Mask->hide();
        g.setIsSSLBtnSelected_Mask(false);
        ui->Button_Mask->setButtonState(0);
        // The other overlay's button becomes usable again, since only one of the two is in use at
        // a time.
        if (!ui->Button_Highlight->isEnabled()) ui->Button_Highlight->setEnabled(true);
    } else {
        ui->View_LBtnExpand_Highlight->hide();
        g.setIsSSLBtnSelected_Highlight(false);
        ui->Button_Highlight->setButtonState(0);
        if (!ui->Button_Mask->isEnabled()) ui->Button_Mask->setEnabled(true);
    }
    // The rest of the tool panel comes back.
    for (BarButton* b : {ui->Button_GridLines, ui->Button_Select, ui->Button_Move, ui->Button_Shape, ui->Button_Pen,
                         ui->Button_Eraser, ui->Button_LineOption})
        b->setEnabled(true);
    ui->TextField_ColorOption1->show();
    ui->TextField_ColorOption2->show();
    for (BarButton* b : {ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll}) b->setEnabled(true);
    // The flag is already off here, so the update sees the overlay as closed.
    if (mask)
        update_SS_Mask_Display();
    else
        update_SS_Highlight_Display();
}
