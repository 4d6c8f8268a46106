#pragma once
// Receivers of decoded network video, one interface per pane (1 to 4). The
// decoder holds its receiver weakly and locks it for each frame, so a
// receiver that goes away simply stops receiving.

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

#define OVH_DECLARE_NET_VIDEO_DELEGATE(N)                                                              \
    class NetFFmpegVideoDecoderDelegate##N {                                                           \
    public:                                                                                            \
        virtual ~NetFFmpegVideoDecoderDelegate##N() = default;                                         \
        /* Called on the pane's read queue ("parse_queue" N), never on the main thread. */              \
        virtual void getDecodeVideoDataByFFmpeg##N##_fromDeviceIPPreviewAreaSampleBuffer(              \
            const QString& deviceIP, int32_t previewArea, const NetVideoFrame& sampleBuffer) = 0;       \
    };

OVH_DECLARE_NET_VIDEO_DELEGATE(1)
OVH_DECLARE_NET_VIDEO_DELEGATE(2)
OVH_DECLARE_NET_VIDEO_DELEGATE(3)
OVH_DECLARE_NET_VIDEO_DELEGATE(4)
#undef OVH_DECLARE_NET_VIDEO_DELEGATE

// Maps a pane number to its delegate interface and its method.
template <int Pane>
struct NetVideoDelegateOf;

#define OVH_NET_VIDEO_DELEGATE_TRAITS(N)                                                               \
    template <>                                                                                        \
    struct NetVideoDelegateOf<N> {                                                                     \
        using type = NetFFmpegVideoDecoderDelegate##N;                                                 \
        static void call(type& d, const QString& ip, int32_t area, const NetVideoFrame& frame) {      \
            d.getDecodeVideoDataByFFmpeg##N##_fromDeviceIPPreviewAreaSampleBuffer(ip, area, frame);    \
        }                                                                                              \
    };

OVH_NET_VIDEO_DELEGATE_TRAITS(1)
OVH_NET_VIDEO_DELEGATE_TRAITS(2)
OVH_NET_VIDEO_DELEGATE_TRAITS(3)
OVH_NET_VIDEO_DELEGATE_TRAITS(4)
#undef OVH_NET_VIDEO_DELEGATE_TRAITS
