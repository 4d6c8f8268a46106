// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The set-up steps every capture session of a view or pane takes, written
// once: a session with the High preset, inputs and outputs replaced (never
// stacked), a hidden system preview, a capture format applied to a camera,
// and the format choice by remembered text and default size.

#include <QString>

#include <cstdint>
#include <memory>

#include "app/GlobalVar.h"
#include "av/CaptureSession.h"

class MyVideoFormat2;
class SerialQueue;

namespace CaptureSetup {

std::shared_ptr<CaptureSession> newSession();
// Replaces an input of the session; one that cannot be made or added is left out without a message.
void replaceInput(CaptureSession& session, std::shared_ptr<CaptureDeviceInput>& input, bool wanted,
                  const CaptureDevicePtr& device);
// Detaches the output from its delegate and the session.
template <class Output>
void detachOutput(CaptureSession& session, std::shared_ptr<Output>& output) {
    if (!output) return;
    output->setSampleBufferDelegate(nullptr, nullptr);
    session.removeOutput(output);
    output.reset();
}
// A BGRA frame output that discards late frames, delivering on the queue.
void attachVideoOutput(CaptureSession& session, std::shared_ptr<CaptureVideoDataOutput>& output,
                       CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue);
void attachAudioOutput(CaptureSession& session, std::shared_ptr<CaptureAudioDataOutput>& output,
                       CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue);
void replacePhotoOutput(CaptureSession& session, std::shared_ptr<CapturePhotoOutput>& output);
// The system preview is never shown: the render chain draws the picture.
std::shared_ptr<CaptureVideoPreviewLayer> hiddenPreviewLayer(const std::shared_ptr<CaptureSession>& session);

// Applies the format and its frame durations to the camera; a camera that
// cannot be locked, or no format, leaves the camera as it is.
void changeDeviceFormat(CaptureSession* session, const CaptureDevicePtr& device,
                        const std::shared_ptr<MyVideoFormat2>& format);

// The first format whose "%d x %d" text is `remembered`; else, when
// `tryDefault`, the first of the default size; else -1.
int64_t chooseFormatIndex(const ListOf<MyVideoFormat2>& formats, const QString& remembered, bool tryDefault,
                          int defaultWidth, int defaultHeight);

}  // namespace CaptureSetup
