// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' network cameras: the HTTP preparation of a start (pane 1
// always programs its camera; panes 2 to 4 share the settings of a pane that
// already streams the same camera), the RTSP stream and its stop.

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "control/R5NCOM.h"
#include "devices/ConnectionErrorAlert.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"
#include "stream/NetPaneStream.h"
#include "ui_SplitScreenViewController.h"

namespace {
// Longest wait for a stopped read loop to close its stream.
constexpr auto kStopWait = std::chrono::milliseconds(3000);
constexpr int64_t kInitialZoom = 10;

bool validPane(int n) { return n >= 1 && n <= 4; }

// Reads the lamp and switches it to the pane's level when it differs.
void applyLamp(R5NCOM& com, int64_t level) {
    const int lamp = com.GetLamp().value_or(com.nLamp());
    if (lamp == level) return;
    com.SetLamp(int(level));
    com.GetLamp();
}

void readFrameRate(R5NCOM& com) {
    com.GetFrameRate();
    com.GetPowerLineFrequency();
    com.GetFPS_withPLF_withFR(com.nPowerLineFrequency(), com.nFrameRate());
}

bool hasReportedSize(const MyVideoFormat2& f, const MyWiFiDevice2& dev) {
    return f.width == integerValue(dev.str_vidresw) && f.height == integerValue(dev.str_vidresh);
}
}  // namespace

void SplitScreenViewController::resetVariables_WiFi_RTSP(int n) {
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    v.setNSSLamp(0);
    v.setNPreviewStatus(PreviewScale_Fit);
    v.setNPreviewStatus_bak(-1);
    v.setIsSSFreeze(false);
    v.setLSSZoom(kInitialZoom);
    v.setNSSRotate(0);
    v.setNSSRotate_bak(-1);
    handBackupsToRoad(n);
    p.is1stRenderPreview = false;
}

void SplitScreenViewController::startRunning_WiFi_RTSP_SS(int n) {
    if (!validPane(n)) return;
    auto& g = gv();
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    if (p.isParseHandlerRunning) {
        SysLogf("< stop running %d first... >", n);
        stopWiFiParseHandlerRunning(n);
    }
    resetVariables_WiFi_RTSP(n);
    const WiFiChoice choice = v.wifiChoice();
    const auto dev = listAt(choice.devices, choice.deviceIndex - 1);
    if (!dev) return;
    const auto formats = FindMyDevice2::sharedInstance()->findWiFiDeviceFormats("R5N");
    const auto list = listItems(formats);
    int64_t formatIndex = choice.formatIndex;
    std::shared_ptr<MyVideoFormat2> format = choice.format;
    auto com = std::make_shared<R5NCOM>();
    com->setStr_ip_address(dev->str_ip_address);
    v.setObjR5N(com);
    auto storeChoice = [&] {
        g.updateSSSources([&](SSSources& s) {
            WiFiChoice& c = s.pane[n - 1].wifi;
            c.device = dev;
            c.formats = formats;
            c.formatIndex = formatIndex;
            c.format = format;
        });
    };
    // The old stream is stopped by now: the pane is left without a camera.
    auto fail = [&] {
        storeChoice();
        emptyNetworkPane(n);
        if (p.stream && p.stream->hasNoVideo())
            showMessage(Localized("Stream_NoVideo"), dev->str_devname, window());
        else
            showConnectionErrorAlert(dev->str_devname, window());
    };
    // A camera that does not answer its first request is not prepared further.
    if (!com->QueryAllPropertyState()) return fail();
    if (n == 1) {
        applyLamp(*com, v.nSSLamp());
        const QString remembered = g.strApp_LiveView_Resolution();
        bool sent = false;
        for (size_t i = 0; i < list.size() && !sent; ++i) {
            if (list[i]->strDisplayDescription != remembered) continue;
            formatIndex = int64_t(i);
            format = list[i];
            SysLogf("< last resolution setting: %dx%d, value: %d >", format->width, format->height, format->nCGIValue);
            com->SetResolution(format->nCGIValue);
            sent = true;
        }
        for (size_t j = 0; j < list.size() && !sent; ++j) {
            if (!hasReportedSize(*list[j], *dev)) continue;
            formatIndex = int64_t(j);
            format = list[j];
            SysLogf("< resolution setting: %dx%d, value: %d >", format->width, format->height, format->nCGIValue);
            com->SetResolution(format->nCGIValue);
            sent = true;
        }
        readFrameRate(*com);
    } else {
        const int64_t mode = g.nSplitMode();
        const int shown = panesShownBy(mode);
        int match = 0;
        for (int k = 1; k <= shown && n <= shown && !match; ++k) {
            if (k == n) continue;
            GlobalVar::PaneVars other = pane(k).vars();
            const auto otherDev = other.mySelectedSSWiFiDevice();
            if (other.nStatus_Preview() == PreviewStatus_Streaming && otherDev &&
                otherDev->str_ip_address == dev->str_ip_address)
                match = k;
        }
        if (match) {
            GlobalVar::PaneVars other = pane(match).vars();
            formatIndex = other.indexOfSelectedSSWiFiFormat();
            format = listAt(formats, formatIndex);
            v.setNSSLamp(other.nSSLamp());
            if (n == 2 && match == 1 && shown == 2) SysLog("< preview2 device is already opened >");
        }
        com->GetLamp();
        readFrameRate(*com);
        // A camera that streams in another pane is not reprogrammed.
        if (!match) {
            applyLamp(*com, v.nSSLamp());
            for (size_t j = 0; j < list.size(); ++j) {
                if (!hasReportedSize(*list[j], *dev)) continue;
                com->SetResolution(list[j]->nCGIValue);
                formatIndex = int64_t(j);
                format = list[j];
                break;
            }
        }
    }
    storeChoice();
    func_Display_ProgressIndicatorWaiting(n);
    p.is1stRenderPreview = true;
    if (!startWiFiParseHandlerRunning(n)) return fail();
    if (p.traits.userClosable) func_Set_Button_Cancel_Display(n);
    p.setStatus(PreviewStatus_Streaming);
}

bool SplitScreenViewController::startWiFiParseHandlerRunning(int n) {
    if (!validPane(n)) return false;
    SplitScreenPane& p = pane(n);
    // Only one read loop per pane: an earlier one has closed its stream first.
    if (p.stream) p.stream->stopAndWait(kStopWait);
    const uint64_t number = p.takeStreamNumber();
    const auto dev = p.vars().mySelectedSSWiFiDevice();
    if (!dev) return false;
    p.roadIsNetwork = true;
    p.stream = NetPaneStream::open(n, dev->str_ip_address, videoDecoderDelegate(), audioDecoderDelegate());
    // Pane 1's sound is the recording's.
    if (n == 1) gv().setIsSSCameraWithoutSound(p.stream->isOpen() && !p.stream->hasSound());
    if (!p.stream->isOpen()) {
        SysLogf("< open stream %d failed >", n);
        return false;
    }
    SplitScreenPane* pp = &p;
    // The loop ends before the pane goes: closing stops it and waits. Its end
    // reaches the window later, never waited for: closing waits for the loop.
    p.stream->start([pp, number](int) { pp->markStreamRunning(number); },
                    [link = link_, n, number] {
                        Link::onMainLater(link, [n, number](SplitScreenViewController& vc) { vc.func_PaneStreamEnded(n, number); });
                    });
    // Running from the start, not from the first key frame: a stop, a close or a
    // connection change in between must end this loop too.
    p.markStreamRunning(number);
    return true;
}

// A stream that ended or fell silent past the network time-out is a camera
// that went away, as a lost USB camera is: the pane is emptied and marked, its
// camera choice goes, and its device menu gives it a camera again. The other
// panes go on, and so does the recording, unless it is made of this pane's
// pictures (pane 1's): that one ends as Stop ends it, keeping what was written.
void SplitScreenViewController::func_PaneStreamEnded(int n, uint64_t streamNumber) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    // Replaced or stopped since: no loss.
    if (!p.stream || p.stream->stopped() || !p.isCurrentStream(streamNumber)) return;
    SysLogf("< Network stream %d ended, the pane's camera is lost >", n);
    WriteLogFile(QString("Network stream %1 ended, the pane's camera is lost\n").arg(n));
    if (p.traits.drivesCombinedPicture && gv().isSSVideoRecording()) endRecordingAsStop(MovieRecorder::EndCause::SourceLost);
    p.vars().setIndexOfSelectedSSWiFiDevice(0);
    emptyNetworkPane(n);
    p.markCameraLost();
    funcUpdate_StatusPreview();
}

void SplitScreenViewController::emptyNetworkPane(int n) {
    SplitScreenPane& p = pane(n);
    stopWiFiParseHandlerRunning(n);
    p.setStatus(PreviewStatus_Empty);
    p.Button_Cancel->hide();
    if (p.traits.disablesRecordOnEmpty) ui->Button_Record->setEnabled(false);
    func_Hidden_ProgressIndicatorWaiting(n);
    // Now, and again after the pictures already on their way.
    func_Set_ImageView_Preview_nil(n);
    startClearPreviewThread(n);
}

void SplitScreenViewController::stopWiFiParseHandlerRunning(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    if (p.stream) p.stream->stop();
    p.streamStopped();
}
