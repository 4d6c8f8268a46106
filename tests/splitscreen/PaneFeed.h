// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feeding a pane of the split-screen window: a fake USB camera whose capture
// output delivers to the controller as the pane's camera start sets it up,
// and helpers that wait for the pane's road to finish its work.

#include <QString>

#include <atomic>
#include <memory>

#include <opencv2/core.hpp>

#include "devices/MyVideoFormat2.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "av/VideoStream.h"
#include "splitscreen/SplitScreenViewController.h"
#include "support/TestUtil.h"

inline std::shared_ptr<MyVideoFormat2> paneFormat(int w, int h) {
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    f->strDisplayDescription = QString("%1 x %2").arg(w).arg(h);
    return f;
}

// Waits (pumping the main thread) until the tasks queued so far on the pane's render queue ran.
inline bool drainRoad(SplitScreenViewController* vc, int pane) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    vc->pane(pane).road->renderQueue()->async([done] { *done = true; });
    return pumpUntil([&] { return done->load(); }, 30000);
}

struct FakePaneCamera {
    SplitScreenViewController* vc;
    int pane;
    QString id;
    CaptureDevicePtr device;
    std::shared_ptr<CaptureSession> session = CaptureSession::make();
    std::shared_ptr<CaptureVideoDataOutput> output = CaptureVideoDataOutput::make();
    std::shared_ptr<CapturePhotoOutput> photo = CapturePhotoOutput::make();
    std::unique_ptr<SerialQueue> delivery;

    // The pane streams this camera; its format is chosen unless `chooseFormat` is false.
    FakePaneCamera(SplitScreenViewController* controller, int n, cv::Size size, bool chooseFormat = true)
        : vc(controller), pane(n), id(QString("pane-cam-%1").arg(n)) {
        FakeCaptureDeviceSetup setup;
        setup.fakeID = id;
        setup.localizedName = id;
        setup.formats = {FakeCaptureBackend::makeFormat("dmb1", size.width, size.height, 30, 30)};
        device = FakeCaptureBackend::addDevice(setup);
        vc->pane(n).vars().setMySelectedSSVideoFormat(chooseFormat ? paneFormat(size.width, size.height) : nullptr);
        vc->pane(n).setStatus(PreviewStatus_Streaming);
        delivery = std::make_unique<SerialQueue>(vc->pane(n).label("VideoDataOutput%dQueue"));
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(device));
        output->setSampleBufferDelegate(vc, delivery.get());
        session->addOutput(output);
        vc->pane(n).m_VideoDataOutput = output.get();
        session->addOutput(photo);
        vc->pane(n).capture.photoOutput = photo;
        FakeVideoFeed::streamOf(id)->setAutomatic(false);
        session->startRunning();
    }
    ~FakePaneCamera() {
        session->stopRunning();
        output->setSampleBufferDelegate(nullptr, nullptr);
        delivery->sync([] {});
        if (vc) {
            vc->pane(pane).m_VideoDataOutput = nullptr;
            vc->pane(pane).capture.photoOutput = nullptr;
        }
    }
    // One frame into the camera (once its stream runs).
    bool feed(const cv::Mat& frame) {
        return pumpUntil([&] { return FakeVideoFeed::streamOf(id)->deliverFrame(frame); }, 30000);
    }
    // Feeds a frame and waits until the road has done everything it does with it.
    void feedAndSettle(const cv::Mat& frame) {
        feed(frame);
        delivery->sync([] {});
        drainRoad(vc, pane);
    }
    // Feeds one frame and waits until it was shown and the road is done with it.
    bool feedUntilShown(const cv::Mat& frame) {
        const int64_t before = vc->pane(pane).road->renderCount();
        if (!feed(frame)) return false;
        const bool shown = pumpUntil([&] { return vc->pane(pane).road->renderCount() > before; }, 30000);
        delivery->sync([] {});
        return shown && drainRoad(vc, pane);
    }
};
