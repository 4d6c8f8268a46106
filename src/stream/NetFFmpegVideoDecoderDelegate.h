// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Receivers of decoded network video. The decoder holds its receiver weakly
// and locks it for each frame, so a receiver that goes away simply stops
// receiving.

#include <QString>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "av/MediaTime.h"
#include "av/SwsPicture.h"

// One decoded picture with its timing. The image is BGRA (CV_8UC4). It is
// valid for the call; a receiver that keeps it keeps the cv::Mat (shared, the
// decoder then draws the next picture into a new buffer) or clones it. A
// receiver that takes decoded pictures gets `decoded` instead, and no image.
struct NetVideoFrame {
    cv::Mat image;
    MediaTime presentationTimeStamp;  // microseconds
    MediaTime decodeTimeStamp;        // equal to the presentation time
    MediaTime duration;               // invalid: a live stream has none
    std::shared_ptr<const DecodedPicture> decoded;
    bool empty() const { return image.empty() && !decoded; }
};

// The receiver of decoded pictures, one interface for every pane: each call
// carries the pane number of the decoder that made the picture, so one owner
// serves all its panes with one implementation.
class NetFFmpegVideoDecoderDelegate {
public:
    virtual ~NetFFmpegVideoDecoderDelegate() = default;
    // Called on the pane's read queue ("parse_queue<pane>"), never on the main thread.
    virtual void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& deviceIP,
                                                                               int32_t previewArea,
                                                                               const NetVideoFrame& sampleBuffer) = 0;
    // Whether it takes the pictures unconverted (NetVideoFrame::decoded) and
    // makes their BGRA pictures itself: a 4K picture then exists once, not
    // once more waiting beside the one shown. Asked for each frame.
    virtual bool takesDecodedPictures() const { return false; }
};

// The per-pane names.
using NetFFmpegVideoDecoderDelegate1 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate2 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate3 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate4 = NetFFmpegVideoDecoderDelegate;
