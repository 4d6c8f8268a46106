// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CaptureRig.h"

#include "media/CaptureSetup.h"

using namespace CaptureSetup;

// Passes the rig's own shared pointers to the CaptureSetup helpers, which take the old part off
// the session and overwrite the pointer with the new one. setInputs clears both inputs before
// adding either, so a new camera or microphone is tested against a session that holds neither old
// one.
void CaptureRig::setInputs(CaptureSession* session, bool withVideo, const CaptureDevicePtr& video, bool withAudio,
                           const CaptureDevicePtr& audio) {
    if (!session) return;
    replaceInput(*session, videoInput, false, nullptr);
    replaceInput(*session, audioInput, false, nullptr);
    replaceInput(*session, videoInput, withVideo, video);
    replaceInput(*session, audioInput, withAudio && audio, audio);
}

bool CaptureRig::setDataOutputs(CaptureSession* session, bool withVideo, bool withAudio, const Delivery& to) {
    if (!session) return false;
    // A name stays null afterwards when its kind of output is not wanted.
    if (to.videoNow) *to.videoNow = nullptr;
    if (to.audioNow) *to.audioNow = nullptr;
    detachOutput(*session, videoOutput);
    detachOutput(*session, audioOutput);
    if (withVideo) {
        attachVideoOutput(*session, videoOutput, to.delegate, to.videoQueue);
        if (to.videoNow) *to.videoNow = videoOutput.get();
    }
    if (withAudio) {
        attachAudioOutput(*session, audioOutput, to.delegate, to.audioQueue);
        if (to.audioNow) *to.audioNow = audioOutput.get();
    }
    // True says only that there was a session; whether it accepted an output is not reported.
    return true;
}

void CaptureRig::setPhotoOutput(CaptureSession* session) {
    if (session) replacePhotoOutput(*session, photoOutput);
}

void CaptureRig::setHiddenPreview(const std::shared_ptr<CaptureSession>& session) {
    previewLayer = hiddenPreviewLayer(session);
}
