// SPDX-License-Identifier: GPL-3.0-or-later
// Back to device discovery while the window stays open: a USB camera that
// went away, and another connection type chosen in the connection chooser.

#include <QWidget>

#include "app/GlobalVar.h"
#include "app/UiRegistry.h"
#include "devices/DeviceType.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"

using VC = SplitScreenViewController;

void SplitScreenViewController::notify_CaptureSessionRuntimeError(const Notification& n) {
    // Runs on the thread that reports the error.
    auto& g = gv();
    WriteLogFile(QString("\nCaptureSessionRuntimeError:%1\n").arg(QString::fromStdString(n.object)));
    if (g.isAVCaptureSessionErrorKey()) return;
    SysLog("< * CaptureSessionRuntimeError * >");
    SysLogf("<   ErrorKey:%s >", n.object.c_str());
    if (integerValue(n.object) != kCaptureErrorDeviceWasDisconnected) return;
    // One loss is acted on once, however many sessions report it at the same time.
    if (!g.takeAVCaptureSessionErrorKey()) return;
    // The recording ends with the camera now; its bar comes back on the main thread.
    if (g.isSSVideoRecording()) {
        finishRecording(MovieRecorder::EndCause::SourceLost);
        Link::onMainLater(link_, [](VC& vc) { vc.endRecordingAsStop(MovieRecorder::EndCause::SourceLost); });
    }
    for (int p = 1; p <= 4; ++p) {
        SplitScreenPane& pn = pane(p);
        if (!pn.m_CaptureSessionQueue) continue;
        pn.m_CaptureSessionQueue->async([link = link_, session = pn.m_CaptureSession, p] {
            if (session && session->isRunning()) session->stopRunning();
            if (p == 1) {
                // Pane 1 keeps its choice and status for the hand-off to overwrite.
                link->onMain([](VC& vc) { vc.func_Set_ImageView_Preview1_nil(); });
                return;
            }
            // The pane's state changes reach the views on the main thread.
            link->onMain([p](VC& vc) {
                vc.pane(p).vars().setIndexOfSelectedSSDevice(0);
                vc.pane(p).setStatus(PreviewStatus_Empty);
                vc.startClearPreviewThread(p);
            });
        });
    }
    SysLog("< AVErrorDeviceWasDisconnected, go back to FindDevices... >");
    WriteLogFile("AVErrorDeviceWasDisconnected, go back to FindDevices...\n");
    g.setIsFindDevicesFinish(false);
    startDiscoveryThreads();
}

void SplitScreenViewController::switchConnection(int32_t type) {
    auto& g = gv();
    if (QWidget* chooser = uiRegistry().myViewController_SelectConnection()) chooser->window()->close();
    const int32_t old = g.nConnectionType();
    if (type == ConnectionType_WiFiAP) SysLogf("< SelectConnection_AP, before connect is %d >", old);
    if (old == ConnectionType_WiFiAP || old == ConnectionType_WiFiSTA) {
        if (g.isSSVideoRecording()) finishRecording();
        for (int p = 4; p >= 1; --p)
            if (pane(p).isParseHandlerRunning) stopWiFiParseHandlerRunning(p);
    } else if (old == ConnectionType_USB) {
        if (g.isSSVideoRecording()) finishRecording();
        for (int p = 1; p <= 4; ++p) {
            SplitScreenPane& pn = pane(p);
            if (!pn.m_CaptureSessionQueue) continue;
            pn.m_CaptureSessionQueue->async([session = pn.m_CaptureSession] {
                if (session && session->isRunning()) session->stopRunning();
            });
        }
    }
    g.setNConnectionType(type);
    if (type == ConnectionType_WiFiAP) SysLogf("< SelectConnection_AP, set connect type to %d >", type);
    g.setIsFindDevicesFinish(false);
    startDiscoveryThreads();
}

void SplitScreenViewController::func_SelectConnection_USB() { switchConnection(ConnectionType_USB); }
void SplitScreenViewController::func_SelectConnection_WiFiAP() { switchConnection(ConnectionType_WiFiAP); }
void SplitScreenViewController::func_SelectConnection_WiFiSTA() { switchConnection(ConnectionType_WiFiSTA); }
