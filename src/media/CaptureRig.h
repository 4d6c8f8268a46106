// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of one view's or pane's capture session and the wiring steps
// every mode takes with them, written once: inputs replaced (both go before
// either is added again), data outputs detached and attached again to the
// owner's delivery queues, a still output, a hidden system preview. The
// session itself stays the owner's (it is kept for the window's life).
// Main thread; the session holds the parts while they are attached.

#include <atomic>
#include <memory>

#include "av/CaptureSession.h"

class SerialQueue;

struct CaptureRig {
    std::shared_ptr<CaptureDeviceInput> videoInput, audioInput;
    std::shared_ptr<CaptureVideoDataOutput> videoOutput;
    std::shared_ptr<CaptureAudioDataOutput> audioOutput;
    std::shared_ptr<CapturePhotoOutput> photoOutput;
    std::shared_ptr<CaptureVideoPreviewLayer> previewLayer;

    // Where the data outputs deliver. The owner tells its frames apart by
    // the outputs named in videoNow/audioNow (read on the delivery queues):
    // cleared before the outputs go, set once the new ones are attached.
    struct Delivery {
        CaptureOutputSampleBufferDelegate* delegate = nullptr;
        SerialQueue* videoQueue = nullptr;
        SerialQueue* audioQueue = nullptr;
        std::atomic<CaptureOutput*>* videoNow = nullptr;
        std::atomic<CaptureOutput*>* audioNow = nullptr;
    };

    // The camera (when withVideo) and the microphone (when withAudio and
    // given) in place of the inputs before; nothing without a session.
    void setInputs(CaptureSession* session, bool withVideo, const CaptureDevicePtr& video, bool withAudio,
                   const CaptureDevicePtr& audio);
    // The data outputs wanted in place of those before; false without a session.
    bool setDataOutputs(CaptureSession* session, bool withVideo, bool withAudio, const Delivery& to);
    // A still output in place of the one before; nothing without a session.
    void setPhotoOutput(CaptureSession* session);
    // The system preview is never shown: the render chain draws the picture.
    void setHiddenPreview(const std::shared_ptr<CaptureSession>& session);
};
