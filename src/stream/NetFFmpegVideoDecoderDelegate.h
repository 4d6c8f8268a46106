#pragma once
// Receivers of decoded network video. The decoder holds its receiver weakly
// and locks it for each frame, so a receiver that goes away simply stops
// receiving.

#include <QString>
#include <cstdint>
#include <opencv2/core.hpp>

#include "platform/MediaTime.h"

// One decoded picture with its timing. The image is BGRA (CV_8UC4). It is
// valid for the call; a receiver that keeps it keeps the cv::Mat (shared, the
// decoder then draws the next picture into a new buffer) or clones it.
struct NetVideoFrame {
    cv::Mat image;
    MediaTime presentationTimeStamp;  // microseconds
    MediaTime decodeTimeStamp;        // equal to the presentation time
    MediaTime duration;               // invalid: a live stream has none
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
};

// The per-pane names.
using NetFFmpegVideoDecoderDelegate1 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate2 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate3 = NetFFmpegVideoDecoderDelegate;
using NetFFmpegVideoDecoderDelegate4 = NetFFmpegVideoDecoderDelegate;
