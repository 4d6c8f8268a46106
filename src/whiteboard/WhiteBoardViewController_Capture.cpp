// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's capture session, kept running from a second after load
// until the view goes away: the display the window is on as its screen
// input, the copy of each frame into the screen road whose chain crops it to
// the view, its microphone list, the microphone and screen changes, the
// device-lost recovery and the screen-capture permission.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "media/FrameEntry.h"
#include "platform/Alerts.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/MainThreadGate.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "av/ScreenCapture.h"
#include "av/VideoStream.h"
#include "whiteboard/WhiteBoardViewController.h"
#include "whiteboard/WhiteBoardCaptureState.h"

namespace {
// A recording with this many black pictures in a row (no channel above the
// level) tells the user, once: the display hands this program no real pictures.
constexpr int kOnlyBlackPictures = 30;
// Compared with the brightest value of the greyscale picture: 8 still counts as black, 9 does not.
// The grey is weighted, so a lone blue of 60 comes out near 7 and counts as black too.
constexpr double kBlackLevel = 8;
// The session threads wait this long for a queued stop to finish.
constexpr std::chrono::milliseconds kSessionSettle{1000};
// Atomic because the session threads read it while another thread may set it. With 0.1 the wait of
// 1000 ms becomes 100 ms, with 0 there is no wait.
std::atomic<double> sessionWaitScale{1.0};

// Blocks the calling thread for the whole wait, so it is called from the named threads or from a
// job on the session queue, not from the main thread.
void settle() {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(int64_t(double(kSessionSettle.count()) * sessionWaitScale.load())));
}

// The check and the call are two separate steps. They hold together because the callers run this
// and startIfStopped as jobs on m_CaptureSessionWBQueue, which runs one job at a time.
void stopIfRunning(const std::shared_ptr<CaptureSession>& s) {
    if (s && s->isRunning()) s->stopRunning();
}
void startIfStopped(const std::shared_ptr<CaptureSession>& s) {
    if (s && !s->isRunning()) s->startRunning();
}

// The chosen microphone, read with its list in one look: a shrunk list is never indexed.
std::shared_ptr<MyAudio2> chosenMicrophone(bool* listHasEntries = nullptr) {
    auto& g = gv();
    const auto list = g.arrayWBAudioDevices();
    // Lets the caller tell an empty list from a missing choice: startRunning_AVFoundation4WB
    // leaves out both the audio input and the audio output only when the list is empty.
    if (listHasEntries) *listHasEntries = listCount(list) > 0;
    return listAt(list, g.indexOfSelectedWBAudio());
}

// The texts of a capture run-time error: what happened and what to do.
struct ErrorTexts {
    QString description, recovery, reason;
};
// Both results leave recovery empty, so the runtime-error handler logs the reason in its place.
// Codes other than the disconnect share one general text.
ErrorTexts errorTexts(int code) {
    if (code == kCaptureErrorDeviceWasDisconnected)
        return {QStringLiteral("Cannot Record"), QString(), QStringLiteral("The device was disconnected.")};
    return {QStringLiteral("Cannot Record"), QString(), QStringLiteral("The capture stopped with an error.")};
}
}  // namespace

void WhiteBoardViewController::setSessionWaitScale(double scale) { sessionWaitScale = scale; }

// Null until initializeDispatchQueue has made the state and the first start has made the session.
// The shared pointer is copied under the mutex, so the caller may go on using the session after
// the lock is gone.
std::shared_ptr<CaptureSession> WhiteBoardViewController::captureSession() const {
    if (!capture_) return nullptr;
    std::lock_guard l(capture_->mutex);
    return capture_->session;
}

// The microphone whose input the session has accepted, which can differ from the one chosen in the
// list: after a refused or removed input this is null.
std::shared_ptr<MyAudio2> WhiteBoardViewController::attachedMicrophone() const {
    if (!capture_) return nullptr;
    std::lock_guard l(capture_->mutex);
    return capture_->audio;
}

// ---- microphone list ------------------------------------------------------------------

void WhiteBoardViewController::generate_WBUSBAudioDevices() {
    auto& g = gv();
    const auto detected = listItems(FindMyDevice2::sharedInstance()->arrayDetectAudioDevices());
    // The index is cleared before the list is replaced, and set again only after the new list is
    // in place. A reader in between finds no choice rather than an old index applied to a new
    // list.
    g.setIndexOfSelectedWBAudio(-1);
    if (detected.empty()) {
        // Recorded without sound. The microphone switch stays as the user set
        // it: the live view and the split screen record with it too.
        g.setArrayWBAudioDevices(makeList<MyAudio2>({}));
        return;
    }
    // Positions of the two preferred kinds, -1 for none found; the last match of a kind counts.
    // For USB, headphone, built-in the result is headphone 1, builtIn 2 and chosen 2. For USB,
    // headphone it is 1, and for two USB devices neither kind is found and chosen falls back to 0.
    long builtIn = -1, headphone = -1;
    for (size_t i = 0; i < detected.size(); ++i) {
        // A device with both flags counts as the built-in microphone only.
        if (detected[i]->isSystemBuiltInMic)
            builtIn = long(i);
        else if (detected[i]->isBuiltInHeadphone)
            headphone = long(i);
    }
    long chosen = -1;
    if (headphone >= 0) chosen = headphone;
    if (builtIn >= 0) chosen = builtIn;  // the built-in microphone wins over the headphone input
    if (chosen < 0) chosen = 0;
    g.setArrayWBAudioDevices(makeList(detected));
    g.setIndexOfSelectedWBAudio(chosen);
}

// ---- the session ------------------------------------------------------------------------

void WhiteBoardViewController::initializeDispatchQueue() {
    // Shared, unlike the two output queues, because the session threads keep their own copy and
    // may still queue work on it when the controller is gone.
    if (!m_CaptureSessionWBQueue) m_CaptureSessionWBQueue = std::make_shared<SerialQueue>("CaptureSessionWBQueue");
    if (!m_VideoDataOutputWBQueue) m_VideoDataOutputWBQueue = std::make_unique<SerialQueue>("VideoDataOutputWBQueue");
    if (!m_AudioDataOutputWBQueue) m_AudioDataOutputWBQueue = std::make_unique<SerialQueue>("AudioDataOutputWBQueue");
    // May be called again: the queues and the state are made only once. The order inside matters,
    // since wireScreenRoad sets its hooks on the road and therefore needs both the state and the
    // road to exist.
    if (!capture_) {
        capture_ = std::make_shared<CaptureState>();
        // The delegate gets a plain pointer because the state owns it; a shared pointer held there
        // would keep the two alive through each other.
        capture_->delegate = std::make_unique<CaptureState::Delegate>(capture_.get());
        // The copy of each display frame, and the chain that crops it to the view.
        capture_->road = std::make_unique<CameraRoad>(0, "PreviewRaw2NSImageWBQueue");
        wireScreenRoad();
        initializeRecorder();
    }
}

// Counts from 1 in the order of QGuiApplication::screens(), so the second display gives 2. The
// result 0 means that no screen was found.
uint32_t WhiteBoardViewController::mainScreenNumber() const {
    // A widget has no window handle until its native window is created; until then the primary
    // screen stands in.
    const QScreen* screen = window() && window()->windowHandle() ? window()->windowHandle()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const auto screens = QGuiApplication::screens();
    const int at = screens.indexOf(const_cast<QScreen*>(screen));
    return at < 0 ? 0 : uint32_t(at + 1);
}

namespace {
// Replaces the session's microphone input by one for `audio` (none for null).
template <class CaptureStateT>
void attachMicrophone(CaptureStateT& c, const std::shared_ptr<MyAudio2>& audio) {
    // Held over the removal and the addition, so that attachedMicrophone sees either the old
    // microphone or the final state, not the moment between.
    std::lock_guard l(c.mutex);
    if (!c.session) return;
    // The old input leaves first, so canAddInput judges the new one against a session without it.
    if (c.audioInput) {
        c.session->removeInput(c.audioInput);
        c.audioInput.reset();
        c.audio.reset();
    }
    // A null microphone ends here, after the removal. This is how
    // setCaptureSession_removeAudioDeviceInput works.
    if (!audio || !audio->device) return;
    auto input = CaptureDeviceInput::deviceInputWithDevice(audio->device);
    // If the session refuses the input, audioInput and audio stay empty and the capture goes on
    // without sound.
    if (input && c.session->canAddInput(input)) {
        c.session->addInput(input);
        c.audioInput = input;
        c.audio = audio;
    }
}
}  // namespace

void WhiteBoardViewController::startRunning_AVFoundation4WB() {
    if (!capture_ || !m_CaptureSessionWBQueue) return;
    auto c = capture_;
    // On the first start there is no session yet and the job does nothing. The session is read
    // here, at queueing time, not when the job runs.
    m_CaptureSessionWBQueue->async([session = captureSession()] { stopIfRunning(session); });
    m_ScreenID = mainScreenNumber();
    SysLogf("< Screen ID: %d >", int(m_ScreenID.load()));
    bool haveMicrophones = false;
    const auto audio = chosenMicrophone(&haveMicrophones);
    {
        // The lock ends with this block because the setup functions called next take the same
        // mutex themselves. The session is made once and reused by later starts.
        std::lock_guard l(c->mutex);
        if (!c->session) {
            c->session = CaptureSession::make();
            if (c->session->canSetSessionPreset(kCaptureSessionPresetHigh))
                c->session->setSessionPreset(kCaptureSessionPresetHigh);
        }
    }
    // Reads m_ScreenID, so the screen number must be set before this call. The rate step further
    // down needs the screen input that is made here.
    setCaptureSession_ScreenInput();
    if (haveMicrophones) attachMicrophone(*c, audio);
    setCaptureSession_VideoDataOutput();
    if (haveMicrophones) setCaptureSession_AudioDataOutput();
    {
        // The screen input's rate: whole frames per second of its minimum frame duration.
        std::lock_guard l(c->mutex);
        if (c->screenInput) {
            const double sec = c->screenInput->minFrameDuration().seconds();
            // Converting to float first lifts a quotient such as 59.9999999999 to 60 before the
            // cut to a whole number. A minimum duration of 1/60 s gives 60, and 1001/30000 s gives
            // 29.97 and so 29. A zero duration, or one longer than a second, gives 0 and the input
            // keeps its own rate.
            const int n = sec > 0 ? int(float(1.0 / sec)) : 0;
            if (n > 0) c->screenInput->setMinFrameDuration(MediaTime::make(1, n));
        }
    }
    // Queued behind the stop from the top of the function, so the session starts only after that
    // stop and with its inputs and outputs in place. The session is copied out first so that the
    // mutex is not held while it starts.
    m_CaptureSessionWBQueue->async([c] {
        std::shared_ptr<CaptureSession> s;
        {
            std::lock_guard l(c->mutex);
            s = c->session;
        }
        startIfStopped(s);
    });
}

void WhiteBoardViewController::setCaptureSession_ScreenInput() {
    if (!capture_) return;
    auto c = capture_;
    std::lock_guard l(c->mutex);
    if (!c->session) return;
    // The input is bound to one display, so a screen change replaces it instead of altering it.
    if (c->screenInput) {
        c->session->removeInput(c->screenInput);
        c->screenInput.reset();
    }
    auto input = CaptureScreenInput::make(m_ScreenID.load());
    // The input is given the region object itself. The chain calls set on that same object for
    // each frame, so a replaced input works with the region that goes on being updated.
    if (input) input->setCropRegion(c->screenRegion);
    // If the input cannot be made or is refused, screenInput stays null, and the rate step in
    // startRunning_AVFoundation4WB is skipped.
    if (input && c->session->canAddInput(input)) {
        c->session->addInput(input);
        c->screenInput = input;
    }
}

void WhiteBoardViewController::setCaptureSession_VideoDataOutput() {
    auto c = capture_;
    std::lock_guard l(c->mutex);
    if (c->videoOutput || !c->session) return;  // made once per controller
    c->videoOutput = CaptureVideoDataOutput::make();
    c->videoOutput->setVideoPixelFormat(fourCC("BGRA"));
    // Frames that come while an earlier one is still being handled are dropped, so a slow chain
    // causes gaps instead of a growing backlog.
    c->videoOutput->setAlwaysDiscardsLateVideoFrames(true);
    // Video and audio share one delegate but bring their own queues, so didOutputSampleBuffer can
    // run on two threads at once. It tells the two apart by media type and takes the state's lock
    // before it hands samples to the recorder.
    c->videoOutput->setSampleBufferDelegate(c->delegate.get(), m_VideoDataOutputWBQueue.get());
    if (c->session->canAddOutput(c->videoOutput)) {
        c->session->addOutput(c->videoOutput);
        SysLog("< 4.new VideoDataOutput & addOutput to CaptureSession >");
    } else {
        SysLog("< 4.VideoDataOutput addOutput NG >");
    }
}

void WhiteBoardViewController::setCaptureSession_AudioDataOutput() {
    auto c = capture_;
    std::lock_guard l(c->mutex);
    if (c->audioOutput || !c->session) return;
    c->audioOutput = CaptureAudioDataOutput::make();
    c->audioOutput->setSampleBufferDelegate(c->delegate.get(), m_AudioDataOutputWBQueue.get());
    if (c->session->canAddOutput(c->audioOutput)) {
        c->session->addOutput(c->audioOutput);
        SysLog("< 5.new AudioOutput & addOutput to CaptureSession >");
    }
}

void WhiteBoardViewController::setCaptureSession_AudioDeviceInput(const std::shared_ptr<MyAudio2>& audio) {
    if (capture_) attachMicrophone(*capture_, audio);
}

void WhiteBoardViewController::setCaptureSession_removeAudioDeviceInput() {
    if (capture_) attachMicrophone(*capture_, nullptr);
}

// ---- the screen road ----------------------------------------------------------------

SerialQueue* WhiteBoardViewController::m_PreviewRaw2NSImageWBQueue() const {
    // Null until initializeDispatchQueue has built the road, so callers must check. The road keeps
    // the queue; this is only a borrowed pointer.
    return capture_ && capture_->road ? capture_->road->renderQueue() : nullptr;
}

SerialQueue* WhiteBoardViewController::m_WritingWBQueue() const {
    return capture_ && capture_->recorder ? capture_->recorder->queue() : nullptr;
}

void WhiteBoardViewController::wireScreenRoad() {
    // A plain pointer, because the hook is stored in the road and the road belongs to this state:
    // a shared pointer would make the state own itself. The view is held by a QPointer, which
    // turns null when the view is deleted and is looked at only on the main thread.
    CaptureState* c = capture_.get();
    QPointer<WhiteBoardViewController> self(this);
    CameraRoad::Hooks hooks;
    // The CropAppChain: the view's rectangle from the main thread, then crop
    // and scale here, the picture swapped in under the controller lock.
    hooks.chain = [c, self](const cv::Mat& frame, CameraRoad::Rendered& out) {
        CropAppChain::Crop crop;
        const cv::Size frameSize = frame.size();
        // On a display where the window's place is not known, the view is looked for in the frame.
        bool unplaced = false;
        QSize viewSize;
        cv::Mat viewPicture;
        // Asked before the change of thread, so that the costly grab of the view is made only when
        // the finder needs a picture to search for.
        const bool wantsPicture = c->placeFinder.wantsPicture();
        // Widget geometry may be read only on the main thread. The lambda fills the locals by
        // reference, so the chain goes on only after it has run; if it could not run, the frame is
        // dropped.
        if (!c->road->runOnMain([&] {
                if (!self) return;
                unplaced = ScreenCapture::framesShow() == ScreenFrames::UnplacedDisplay;
                if (unplaced) {
                    viewSize = self->size();
                    if (wantsPicture) viewPicture = self->viewPicture();
                } else {
                    crop = self->func_CalcAppRect_onScreen(frameSize);
                }
                // Renewed with each frame, so the region follows the window when it is moved or
                // resized.
                c->screenRegion->set(self->viewRegionOnScreen());
            }))
            return false;
        // The search through the frame is done here, off the main thread, from the size and
        // picture collected above.
        if (unplaced) crop = c->placeFinder.crop(frame, viewPicture, viewSize);
        cv::Mat picture = CropAppChain::render(frame, crop, &c->pictures);
        // A dropped frame leaves ciImage_Disp as it was, so readers keep the last good picture.
        if (picture.empty()) return false;
        if (c->recorder && c->recorder->isRecording() && c->countsBlackPictures(picture))
            runOnMainThread(
                [self] {
                    if (self) self->tellOnlyBlackPictures();
                },
                false);
        {
            // Picture and crop change together under the lock, so a reader holding it does not
            // pair a new picture with an old crop.
            std::lock_guard l(c->lock);
            c->ciImage_Disp = picture;
            c->crop = crop;
        }
        out.combined = picture;
        return true;
    };
    c->road->setHooks(std::move(hooks));
}

CropAppChain::Crop WhiteBoardViewController::func_CalcAppRect_onScreen() {
    ScreenInfo screen;
    // An unknown screen number gives an empty crop.
    if (!ScreenCapture::screenInfo(m_ScreenID.load(), &screen)) return {};
    return CropAppChain::cropOnScreen(QRect(mapToGlobal(QPoint(0, 0)), size()), screen);
}

CropAppChain::Crop WhiteBoardViewController::func_CalcAppRect_onScreen(const cv::Size& frameSize) {
    // The kind of frame decides the coordinates: a display frame needs the view's place on the
    // screen, a window frame its place inside the window. Only the latter two cases need the
    // frame's size.
    switch (ScreenCapture::framesShow()) {
    case ScreenFrames::Display: return func_CalcAppRect_onScreen();
    case ScreenFrames::Window: {
        // The window's own picture: the view lies at its place in the window,
        // behind the decorations the window draws itself where the picture holds them.
        const QWidget* win = window();
        const QWindow* handle = win ? win->windowHandle() : nullptr;
        // Before the native window exists the margins count as zero.
        const QMargins frame = handle ? handle->frameMargins() : QMargins();
        return CropAppChain::cropInWindow(QRect(mapTo(win, QPoint(0, 0)), size()), win->size(), frame, frameSize);
    }
    case ScreenFrames::UnplacedDisplay:
        // Where the window lies on it is the compositor's secret: the whole display, fitted.
        return CropAppChain::cropWhole(size(), frameSize);
    }
    return {};
}

cv::Mat WhiteBoardViewController::viewPicture() {
    // RGB32 keeps four bytes a pixel, in memory blue, green, red and a filler on little-endian
    // machines, which fits OpenCV's BGRA order. On a scaled display the grab is larger than
    // size(): a view of 800 x 600 at scale 2 gives 1600 x 1200.
    const QImage image = grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The Mat only wraps the memory of the local image, with its row length as the step because
    // rows may be padded. The clone gives it pixels of its own before the image is destroyed on
    // return.
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()))
        .clone();
}

QRect WhiteBoardViewController::viewRegionOnScreen() const {
    ScreenInfo screen;
    if (!ScreenCapture::screenInfo(m_ScreenID.load(), &screen)) return {};
    // Relative to the display's own corner, not the whole desktop: a view at (2020, 150) on a
    // display that begins at (1920, 0) lies at (100, 150).
    return ScreenRegion::around(QRect(mapToGlobal(QPoint(0, 0)) - screen.geometry.topLeft(), size()));
}

bool WhiteBoardViewController::CaptureState::countsBlackPictures(const cv::Mat& picture) {
    // -1 marks that the user has been told; while it stands, pictures are neither converted nor
    // counted.
    if (blackPictures.load() < 0) return false;
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGRA2GRAY);
    double brightest = 0;
    cv::minMaxLoc(gray, nullptr, &brightest);
    // The view always shows its bars: a capture that sees it is never all black
    // (a picture grabbed before the recording began may still come first).
    if (brightest > kBlackLevel) {
        // One brighter picture starts the count anew, so only an unbroken run leads to the
        // message.
        blackPictures = 0;
        return false;
    }
    // fetch_add returns the value before the addition. With 28 counted the sum is 29 and the run
    // goes on; with 29 it is 30, and this picture is the one that returns true.
    if (blackPictures.fetch_add(1) + 1 < kOnlyBlackPictures) return false;
    blackPictures = -1;
    return true;
}

void WhiteBoardViewController::tellOnlyBlackPictures() {
    SysLog("<* Recording: the screen capture gives only black pictures *>");
    // The log line is written in any case, but no message is opened over a view that is already
    // shutting down.
    if (!shutDown_) showMessage(Localized("ScreenCapture_OnlyBlack"), QString(), this);
}

// Empty before the first picture. Copying a cv::Mat copies only its header, so the lock is held
// briefly and the result shares its pixels with the stored picture: clone it before writing to it.
cv::Mat WhiteBoardViewController::ciImage_Disp() const {
    if (!capture_) return {};
    std::lock_guard l(capture_->lock);
    return capture_->ciImage_Disp;
}

int64_t WhiteBoardViewController::croppedFrames() const {
    return capture_ && capture_->road ? capture_->road->renderCount() : 0;
}

void WhiteBoardViewController::CaptureState::didOutputSampleBuffer(CaptureOutput* output, const SampleBufferPtr& sample,
                                                                 CaptureConnection* connection) {
    if (!sample) {
        SysLog("< empty sample buffer >");
        return;
    }
    const bool video = output && output->mediaType() == MediaType::Video && connection &&
                       connection->mediaType() == MediaType::Video;
    // Comes before the recorder check, so the live picture runs without a recording too. It also
    // comes before the lock is taken, since the chain needs that lock to swap its picture in.
    if (video) renderVideoSampleBuffer(sample);
    if (!recorder || !recorder->isRecording()) return;
    if (video) {
        // The same lock guards ciImage_Disp, so the chain cannot swap the picture during this
        // step.
        std::lock_guard l(lock);
        convert_VideoDataOutput_CIImage2CMSampleBufferRef(sample);
    } else if (output && output->mediaType() == MediaType::Audio &&
               setting::recordsMicrophone()) {
        // The microphone setting is read for each sample, so switching it during a recording takes
        // effect at once. The lock keeps sound and picture from reaching the recorder at the same
        // moment.
        std::lock_guard l(lock);
        recorder->appendAudioSampleBuffer(sample);
    }
}

void WhiteBoardViewController::CaptureState::renderVideoSampleBuffer(const SampleBufferPtr& sample) {
    enterSampleBuffer(road.get(), sample);
}

// ---- session threads ----------------------------------------------------------------------

void WhiteBoardViewController::threadFunc_CaptureSessionRunning() {
    // The thread may outlive the controller, so it holds its own copy of the gate and only a
    // QPointer to the view.
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    startNamedThread("threadName_CaptureSessionRunning", [gate, self] {
        // The wait is spent on this thread, which leaves the main thread free; only the setup
        // itself is then run through the gate.
        settle();
        gate->runAndWait([self] {
            if (self) self->startRunning_AVFoundation4WB();
        });
    });
}

void WhiteBoardViewController::myWhiteboardWindow_WindowDidChangeScreen() {
    SysLog("< myWhiteboardWindow_WindowDidChangeScreen >");
    m_ScreenID = mainScreenNumber();
    SysLogf("< Screen ID: %d >", int(m_ScreenID.load()));
    threadFunc_CaptureSessionChangeScreenID();
}

void WhiteBoardViewController::threadFunc_CaptureSessionChangeScreenID() {
    if (!m_CaptureSessionWBQueue) return;
    auto queue = m_CaptureSessionWBQueue;
    auto c = capture_;
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    startNamedThread("threadName_CaptureSessionChangeScreenID", [queue, c, gate, self] {
        // Stop, wait, exchange of the input and start form a single job, so no other start or stop
        // on this queue can fall between them.
        queue->async([c, gate, self] {
            std::shared_ptr<CaptureSession> s;
            {
                std::lock_guard l(c->mutex);
                s = c->session;
            }
            stopIfRunning(s);
            settle();
            gate->runAndWait([self] {
                if (!self) return;
                // Read again after the wait, because the window may have moved to yet another
                // display since the change was announced.
                self->m_ScreenID = self->mainScreenNumber();
                SysLogf("< Screen ID: %d >", int(self->m_ScreenID.load()));
                self->setCaptureSession_ScreenInput();
            });
            startIfStopped(s);
        });
    });
}

void WhiteBoardViewController::notify_Update_MicrophoneDevice() {
    QPointer<WhiteBoardViewController> self(this);
    // Goes through the gate so that the update begins on the main thread, whichever thread the
    // notification comes from.
    mainGate_->runAndWait([self] {
        if (self) self->func_Update_MicrophoneDevice();
    });
}

void WhiteBoardViewController::func_Update_MicrophoneDevice() { threadFunc_CaptureSessionChangeAudioDevice(); }

void WhiteBoardViewController::threadFunc_CaptureSessionChangeAudioDevice() {
    if (!m_CaptureSessionWBQueue) return;
    auto queue = m_CaptureSessionWBQueue;
    auto c = capture_;
    startNamedThread("threadName_CaptureSessionChangeAudioDevice", [queue, c] {
        bool haveMicrophones = false;
        const auto audio = chosenMicrophone(&haveMicrophones);
        std::shared_ptr<CaptureSession> s;
        {
            std::lock_guard l(c->mutex);
            s = c->session;
        }
        // Here stop and start are separate jobs and the wait is on this thread, so the queue stays
        // free. The wait gives the stop time to finish before the input is exchanged.
        queue->async([s] { stopIfRunning(s); });
        settle();
        // With an empty list this only removes the old input, and the session starts again without
        // sound.
        attachMicrophone(*c, haveMicrophones ? audio : nullptr);
        queue->async([s] { startIfStopped(s); });
    });
}

void WhiteBoardViewController::notify_WBCaptureSessionRuntimeError(const Notification& n) {
    // The notification carries the error code as text in its object field.
    const int code = int(integerValue(QString::fromStdString(n.object)));
    const ErrorTexts t = errorTexts(code);
    SysLog(QString("< *** %1 *** >").arg(t.description));
    SysLog(QString("< *** %1 *** >").arg(t.recovery.isEmpty() ? t.reason : t.recovery));
    SysLogf("< *** error code:%ld *** >", long(code));
    // Only a lost device is recovered from; other errors end with the log lines.
    if (code != kCaptureErrorDeviceWasDisconnected || !m_CaptureSessionWBQueue) return;
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    auto c = capture_;
    auto queue = m_CaptureSessionWBQueue;
    // The recording is finished before the session is stopped and its microphone exchanged, so it
    // does not run on across the break.
    if (gv().isWBVideoRecording())
        gate->runAndWait([self] {
            if (self) self->finishRecording();
        });
    std::shared_ptr<CaptureSession> s;
    {
        std::lock_guard l(c->mutex);
        s = c->session;
    }
    // The order from here on matters: stop, search for devices, rebuild the list, attach the new
    // choice, start. Attaching earlier would pick from the list that still holds the lost device.
    queue->async([s] { stopIfRunning(s); });
    // The list is the main thread's: rebuilt there.
    const bool ran = gate->runAndWait([self] {
        if (!self) return;
        FindMyDevice2::sharedInstance()->findUSBAudioDevices();
        self->generate_WBUSBAudioDevices();
    });
    // If the main thread did not run the rebuild, the session is left stopped instead of being
    // started with the old list.
    if (!ran) return;
    attachMicrophone(*c, chosenMicrophone());
    queue->async([s] { startIfStopped(s); });
}

// ---- screen-capture permission --------------------------------------------------------------

bool WhiteBoardViewController::canRecordScreen() const {
    // X11: a probe grab gives a picture. Wayland: the desktop portal is there and
    // the user has not refused it; the portal asks when the access is requested.
    return ScreenCapture::canCapture();
}

void WhiteBoardViewController::requestScreenCaptureAccess() {
    QPointer<WhiteBoardViewController> self(this);
    ScreenCapture::requestAccess([self](bool granted) {
        SysLogf("< RequestScreenCaptureAccess:%d >", granted ? 1 : 0);
        // A refusal in the portal's dialog is told as a missing permission is at load.
        if (!granted && self && self->screenRecordingAllowedAtLoad_ && !self->shutDown_)
            self->startOpenScreenCapturePrivacy();
    });
}

void WhiteBoardViewController::startOpenScreenCapturePrivacy() {
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    // The detour over a thread lets the caller return before the alert opens, while the alert
    // itself still runs on the main thread.
    startNamedThread("threadName_OpenScreenCapturePrivacy", [gate, self] {
        gate->runAndWait([self] {
            if (self) self->threadFunc_OpenScreenCapturePrivacy();
        });
    });
}

void WhiteBoardViewController::threadFunc_OpenScreenCapturePrivacy() {
    func_OpenScreenCapturePrivacy();
    func_OpenScreenCapturePrivacy_Alert();
}

void WhiteBoardViewController::func_OpenScreenCapturePrivacy() {
    // The desktop has no settings page that grants screen capture: the alert tells the user.
    SysLog("< screen capture is not allowed on this display >");
}

void WhiteBoardViewController::func_OpenScreenCapturePrivacy_Alert() {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = Localized("Need Screen Recording Privacy");
    alert.buttons = {Localized("OK")};
    showAlert(alert, window());
}
