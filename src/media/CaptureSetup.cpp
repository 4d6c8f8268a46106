// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CaptureSetup.h"

#include "devices/MyVideoFormat2.h"

namespace CaptureSetup {

// Builds a capture session and swaps its parts, with the caller's shared pointer as the record of
// what is attached now. Each replacing step uses that pointer to remove the old part, then
// overwrites it, so the same pointer has to be passed every time. Additions are first checked with
// the session's canAdd calls and skipped when refused. The last two functions pick a format from a
// list and apply one to a camera.
std::shared_ptr<CaptureSession> newSession() {
    auto session = CaptureSession::make();
    if (session->canSetSessionPreset(kCaptureSessionPresetHigh)) session->setSessionPreset(kCaptureSessionPresetHigh);
    return session;
}

void replaceInput(CaptureSession& session, std::shared_ptr<CaptureDeviceInput>& input, bool wanted,
                  const CaptureDevicePtr& device) {
    // The old input goes even when none is wanted, so passing wanted as false is how a caller just
    // detaches it.
    if (input) {
        session.removeInput(input);
        input.reset();
    }
    if (!wanted) return;
    input = CaptureDeviceInput::deviceInputWithDevice(device);
    if (input && session.canAddInput(input)) session.addInput(input);
}

void attachVideoOutput(CaptureSession& session, std::shared_ptr<CaptureVideoDataOutput>& output,
                       CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue) {
    auto out = CaptureVideoDataOutput::make();
    out->setAlwaysDiscardsLateVideoFrames(true);
    // The caller's pointer is filled before the delegate is set and the output added, so it
    // already names this output when the first frame can arrive.
    output = out;
    out->setSampleBufferDelegate(delegate, queue);
    out->setAlwaysDiscardsLateVideoFrames(true);
    out->setVideoPixelFormat(fourCC("BGRA"));
    if (session.canAddOutput(out)) session.addOutput(out);
}

void attachAudioOutput(CaptureSession& session, std::shared_ptr<CaptureAudioDataOutput>& output,
                       CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue) {
    auto out = CaptureAudioDataOutput::make();
    output = out;
    out->setSampleBufferDelegate(delegate, queue);
    if (session.canAddOutput(out)) session.addOutput(out);
}

void replacePhotoOutput(CaptureSession& session, std::shared_ptr<CapturePhotoOutput>& output) {
    if (output) session.removeOutput(output);
    output = CapturePhotoOutput::make();
    if (session.canAddOutput(output)) session.addOutput(output);
}

std::shared_ptr<CaptureVideoPreviewLayer> hiddenPreviewLayer(const std::shared_ptr<CaptureSession>& session) {
    auto layer = std::make_shared<CaptureVideoPreviewLayer>();
    layer->session = session;
    layer->hidden = true;
    return layer;
}

void changeDeviceFormat(CaptureSession* session, const CaptureDevicePtr& device,
                        const std::shared_ptr<MyVideoFormat2>& format) {
    if (!device || !format || !format->format) return;
    // Leaving here, before beginConfiguration, keeps begin and commit paired. The session may be
    // null: the camera's format is then set without a configuration block.
    if (!CaptureDeviceConfiguration::lockForConfiguration(device)) return;
    if (session) session->beginConfiguration();
    CaptureDeviceConfiguration::setActiveFormat(device, format->format);
    if (session) session->commitConfiguration();
    // The durations follow the format because in AVFoundation, whose names this API follows, a new
    // active format resets them. The camera stays locked until both are set.
    CaptureDeviceConfiguration::setActiveVideoMaxFrameDuration(device, format->maxFrameDuration);
    CaptureDeviceConfiguration::setActiveVideoMinFrameDuration(device, format->minFrameDuration);
    CaptureDeviceConfiguration::unlockForConfiguration(device);
}

// Two passes let a remembered format win over a default one that stands earlier. With 640 x 480
// then 1280 x 720 in the list and a 640 by 480 default, remembering "1280 x 720" gives 1, while
// "1920 x 1080" gives 0 with tryDefault and -1 without. Null entries are skipped but still counted
// in the index.
int64_t chooseFormatIndex(const ListOf<MyVideoFormat2>& formats, const QString& remembered, bool tryDefault,
                          int defaultWidth, int defaultHeight) {
    const auto list = listItems(formats);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && QString("%1 x %2").arg(list[i]->width).arg(list[i]->height) == remembered) return int64_t(i);
    if (tryDefault)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->width == defaultWidth && list[i]->height == defaultHeight) return int64_t(i);
    return -1;
}

}  // namespace CaptureSetup
