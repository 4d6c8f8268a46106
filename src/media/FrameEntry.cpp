// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/FrameEntry.h"

#include "platform/SysLog.h"
#include "stream/NetFFmpegVideoDecoderDelegate.h"

// Camera samples and converted network pictures both end in the road's offer, where a refusal is
// logged and returned as false; a picture still in its decoder's form goes to storeDecoded
// instead.
bool enterFrame(CameraRoad* road, const cv::Mat& frame, const CameraRoad::Times& times) {
    if (!road) return false;
    if (road->offer(frame, times)) return true;
    SysLog("RawBufferCopyWithPixelBuffer failed.");
    return false;
}

// A null sample returns false without a log line; a null road is left for enterFrame to catch.
bool enterSampleBuffer(CameraRoad* road, const SampleBufferPtr& sample) {
    if (!sample) return false;
    return enterFrame(road, sample->image, {sample->presentationTimeStamp, sample->decodeTimeStamp, sample->duration});
}

bool enterNetFrame(CameraRoad* road, const NetVideoFrame& frame) {
    const CameraRoad::Times times{frame.presentationTimeStamp, frame.decodeTimeStamp, frame.duration};
    // A decoder's own picture waits as it is; its render converts it.
    if (frame.decoded) {
        // This branch bypasses enterFrame and its null check, so the road is tested here before it
        // is used.
        if (!road) return false;
        road->storeDecoded(frame.decoded, times);
        return true;
    }
    return enterFrame(road, frame.image, times);
}
