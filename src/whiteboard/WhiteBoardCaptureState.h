// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the whiteboard's capture and recording share between the main thread,
// the session threads, the capture queues, the screen road and the recorder.
// Private to the whiteboard's controller files.

#include <atomic>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "media/CameraRoad.h"
#include "media/CropAppChain.h"
#include "media/MovieRecorder.h"
#include "media/RecordingTap.h"
#include "av/CaptureSession.h"
#include "av/FramePool.h"
#include "whiteboard/WhiteBoardViewController.h"

struct WhiteBoardViewController::CaptureState {
    // The session and what is attached to it.
    std::mutex mutex;
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CaptureDeviceInput> audioInput;
    std::shared_ptr<MyAudio2> audio;
    std::shared_ptr<CaptureAudioDataOutput> audioOutput;
    std::shared_ptr<CaptureScreenInput> screenInput;
    std::shared_ptr<CaptureVideoDataOutput> videoOutput;

    // The sample-buffer callback of both data outputs.
    class Delegate : public CaptureOutputSampleBufferDelegate {
    public:
        explicit Delegate(CaptureState* state) : state_(state) {}
        void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output, const SampleBufferPtr& sample,
                                                              CaptureConnection* connection) override {
            state_->didOutputSampleBuffer(output, sample, connection);
        }

    private:
        CaptureState* state_;
    };
    std::unique_ptr<Delegate> delegate;
    // Display frames are copied into it; its chain crops them to the view.
    std::unique_ptr<CameraRoad> road;
    std::unique_ptr<MovieRecorder> recorder;
    // The newest crop, with each captured frame's times, into the recorder.
    std::unique_ptr<RecordingTap> tap;

    // The controller lock: the newest display picture and the crop it was
    // made with, swapped by the chain and taken by the recording, and the
    // recording's hand-over and finish. Re-entrant, as the design has the
    // controller lock: a holder may call code that takes it again.
    mutable std::recursive_mutex lock;
    cv::Mat ciImage_Disp;
    CropAppChain::Crop crop;
    FramePool pictures{3};
    // The view's place in display frames that do not tell it (the road's thread).
    CropAppChain::ViewPlaceFinder placeFinder;
    // The part of the display the view covers: each grab fetches only it
    // (the screen inputs share it; the chain renews it on the main thread).
    std::shared_ptr<ScreenRegion> screenRegion = std::make_shared<ScreenRegion>();
    // Pictures the recorder wrote in the current or last recording.
    std::atomic<int64_t> writtenFrames{0};
    // The recording's latest pictures that were all black, in a row; -1 once
    // the user heard of them or no recording runs. Set to 0 when a recording begins.
    std::atomic<int> blackPictures{-1};
    // On the road's thread: true once, when the recording's pictures have been black long enough to tell.
    bool countsBlackPictures(const cv::Mat& picture);

    // On the video or audio queue.
    void didOutputSampleBuffer(CaptureOutput* output, const SampleBufferPtr& sample, CaptureConnection* connection);
    void renderVideoSampleBuffer(const SampleBufferPtr& sample);
    // The newest display picture into the recording, with the source's times (through the tap).
    bool convert_VideoDataOutput_CIImage2CMSampleBufferRef(const SampleBufferPtr& source);
};
