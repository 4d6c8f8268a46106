// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' network cameras: the HTTP preparation of a start (pane 1
// always programs its camera; panes 2 to 4 share the settings of a pane that
// already streams the same camera), the RTSP stream and its stop.

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "control/CameraQueue.h"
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

using VC = SplitScreenViewController;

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
    // What the commands send is decided here; the camera's answers change
    // only whether the start goes on.
    std::optional<int> resolution;
    bool programs = true;  // the lamp is brought to the pane's level and the resolution sent
    if (n == 1) {
        const QString remembered = g.strApp_LiveView_Resolution();
        for (size_t i = 0; i < list.size() && !resolution; ++i) {
            if (list[i]->strDisplayDescription != remembered) continue;
            formatIndex = int64_t(i);
            format = list[i];
            SysLogf("< last resolution setting: %dx%d, value: %d >", format->width, format->height, format->nCGIValue);
            resolution = format->nCGIValue;
        }
        for (size_t j = 0; j < list.size() && !resolution; ++j) {
            if (!hasReportedSize(*list[j], *dev)) continue;
            formatIndex = int64_t(j);
            format = list[j];
            SysLogf("< resolution setting: %dx%d, value: %d >", format->width, format->height, format->nCGIValue);
            resolution = format->nCGIValue;
        }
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
        // A camera that streams in another pane is not reprogrammed.
        programs = !match;
        for (size_t j = 0; j < list.size() && programs; ++j) {
            if (!hasReportedSize(*list[j], *dev)) continue;
            resolution = list[j]->nCGIValue;
            formatIndex = int64_t(j);
            format = list[j];
            break;
        }
    }
    const int64_t lamp = v.nSSLamp();
    auto storeChoice = [dev, formats, n](int64_t index, std::shared_ptr<MyVideoFormat2> f) {
        gv().updateSSSources([&](SSSources& s) {
            WiFiChoice& c = s.pane[n - 1].wifi;
            c.device = dev;
            c.formats = formats;
            c.formatIndex = index;
            c.format = std::move(f);
        });
    };
    func_Display_ProgressIndicatorWaiting(n);
    if (p.traits.userClosable) func_Set_Button_Cancel_Display(n);
    const auto commands = [n, resolution, programs, lamp](R5NCOM& c) {
        // A camera that does not answer its first request is not prepared further.
        if (!c.QueryAllPropertyState()) return false;
        if (n == 1) {
            applyLamp(c, lamp);
            if (resolution) c.SetResolution(*resolution);
            readFrameRate(c);
            return true;
        }
        c.GetLamp();
        readFrameRate(c);
        if (programs) {
            applyLamp(c, lamp);
            if (resolution) c.SetResolution(*resolution);
        }
        return true;
    };
    runPaneChain(n, dev, commands,
                 [n, dev, storeChoice, formatIndex, format, kept = choice](VC& vc, const PaneChainOutcome& out) {
                     SplitScreenPane& p = vc.pane(n);
                     // The old stream is stopped by now: a pane that fails is left without a camera.
                     if (!out.answered) storeChoice(kept.formatIndex, kept.format);
                     else storeChoice(formatIndex, format);
                     p.is1stRenderPreview = true;
                     if (!out.answered || !vc.startWiFiParseHandlerRunning(n, out)) {
                         vc.emptyNetworkPane(n);
                         if (out.stream && out.stream->hasNoVideo())
                             showMessage(Localized("Stream_NoVideo"), dev->str_devname, vc.window());
                         else
                             showConnectionErrorAlert(dev->str_devname, vc.window());
                         return;
                     }
                     if (p.traits.userClosable) vc.func_Set_Button_Cancel_Display(n);
                     p.setStatus(PreviewStatus_Streaming);
                 });
}

// The commands wait for the camera's replies one after another, so they run
// on the pane's camera queue, and its stream is opened there too; the main
// thread shows the waiting indicator meanwhile. The pane counts as running
// from the start: a stop, Cancel, a pane change or the window's close calls
// the chain off, and its result is dropped.
void SplitScreenViewController::runPaneChain(int n, const std::shared_ptr<MyWiFiDevice2>& dev,
                                             std::function<bool(R5NCOM&)> commands,
                                             std::function<void(VC&, const PaneChainOutcome&)> done) {
    SplitScreenPane& p = pane(n);
    const uint64_t number = p.takeStreamNumber();
    p.markStreamRunning(number);
    p.roadIsNetwork = true;
    const auto com = p.vars().objR5N();
    // The stopped read loop closes its stream before the next one opens.
    std::shared_ptr<NetPaneStream> earlier = p.stream;
    CameraQueue::of(n).ask(this, [this, link = link_, n, number, address = dev->str_ip_address, com,
                                  commands = std::move(commands), done = std::move(done), earlier,
                                  video = videoDecoderDelegate(), audio = audioDecoderDelegate()]() mutable {
        std::function<void()> none;
        if (earlier) earlier->stopAndWait(kStopWait);
        earlier.reset();
        if (R5NWaitScope::stopped()) return none;
        auto out = std::make_shared<PaneChainOutcome>();
        out->answered = com && commands(*com);
        if (out->answered && !R5NWaitScope::stopped()) out->stream = NetPaneStream::open(n, address, video, audio);
        if (R5NWaitScope::stopped()) return none;
        // On the main thread, while the view lives.
        return std::function<void()>([this, link, n, number, out, done] {
            if (link->isCut() || !pane(n).isCurrentStream(number)) return;  // closed or called off meanwhile
            done(*this, *out);
        });
    });
}

bool SplitScreenViewController::startWiFiParseHandlerRunning(int n, const PaneChainOutcome& out) {
    if (!validPane(n)) return false;
    SplitScreenPane& p = pane(n);
    const uint64_t number = p.takeStreamNumber();
    if (!out.stream) return false;
    p.roadIsNetwork = true;
    p.stream = out.stream;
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
    // A start still waiting for the camera, and the pane's menu commands, are called off.
    CameraQueue::of(n).callOff();
    SplitScreenPane& p = pane(n);
    if (p.stream) p.stream->stop();
    p.streamStopped();
}
