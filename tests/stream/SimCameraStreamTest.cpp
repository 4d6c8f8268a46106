// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated camera's own stream, read by a plain FFmpeg demuxer and
// decoder with nothing of ours in between: every picture must decode whole.
// A damaged stream here would make every network test look at concealed
// pictures.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "FrameTimeCode.h"
#include "SimCameraRtsp.h"
#include "av/SwsPicture.h"

namespace {

struct Counts {
    int frames = 0;
    int keyFrames = 0;
    int damaged = 0;  // pictures the decoder had to conceal or marked corrupt
};

// Decodes the first `wanted` pictures of the stream at url.
bool decodePlain(const std::string& url, int wanted, Counts* counts,
                 const std::function<void(const AVFrame*)>& onPicture = {}) {
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    av_dict_set(&opts, "timeout", "5000000", 0);
    AVFormatContext* fmt = nullptr;
    const int openRc = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (openRc < 0) return false;
    bool ok = false;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int vi = avformat_find_stream_info(fmt, nullptr) >= 0
                       ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                       : -1;
    if (vi >= 0) {
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
        dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (dec && avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar) >= 0 &&
            avcodec_open2(dec, codec, nullptr) >= 0) {
            while (counts->frames < wanted && av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0) {
                    while (avcodec_receive_frame(dec, frame) >= 0) {
                        ++counts->frames;
                        if (frame->key_frame) ++counts->keyFrames;
                        if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++counts->damaged;
                        if (onPicture) onPicture(frame);
                    }
                }
                av_packet_unref(pkt);
            }
            ok = counts->frames >= wanted;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return ok;
}

TEST(SimCameraStream, FullSizePicturesDecodeWithoutConcealment) {
    SimCameraRtspOptions o;
    o.address = "127.0.0.201";  // the camera's own size: 1920x1080 at 30 fps, a key frame each second
    SimCameraRtsp camera(o);
    ASSERT_TRUE(camera.start());

    Counts counts;
    ASSERT_TRUE(decodePlain(camera.url(), 75, &counts));
    EXPECT_GE(counts.keyFrames, 2);
    EXPECT_EQ(counts.damaged, 0);
}

// The latency benchmark reads the capture time the camera draws into each
// picture off the screen, where the live view shows it at a third of its
// size or more. Without the option, the test picture holds no code.
TEST(SimCameraStream, TimeCodeReadsBackFromDecodedPicturesAtAThird) {
    for (const bool timeCode : {true, false}) {
        SCOPED_TRACE(timeCode ? "with the time code" : "without");
        SimCameraRtspOptions o;
        o.address = "127.0.0.202";
        o.timeCode = timeCode;
        SimCameraRtsp camera(o);
        ASSERT_TRUE(camera.start());

        const uint32_t before = FrameTimeCode::nowMs();
        std::vector<uint32_t> read;
        int located = 0;
        SwsContext* sws = nullptr;
        Counts counts;
        ASSERT_TRUE(decodePlain(camera.url(), 20, &counts, [&](const AVFrame* frame) {
            const cv::Mat full = scaleToBGRA(&sws, frame);
            cv::Mat shown;
            cv::resize(full, shown, cv::Size(full.cols / 3, full.rows / 3), 0, 0, cv::INTER_AREA);
            const FrameTimeCode::GrabbedPicture picture{shown.data, int(shown.step), shown.cols, shown.rows};
            const auto place = FrameTimeCode::locate(picture);
            if (!place) return;
            ++located;
            if (const auto ms = FrameTimeCode::read(picture, *place)) read.push_back(*ms);
        }));
        sws_freeContext(sws);
        const uint32_t after = FrameTimeCode::nowMs();

        if (!timeCode) {
            EXPECT_EQ(located, 0);
            continue;
        }
        // Every picture, each stamped later than the one before, between the start and now.
        ASSERT_EQ(int(read.size()), counts.frames);
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_GE(int32_t(read[i] - before), 0) << i;
            EXPECT_GE(int32_t(after - read[i]), 0) << i;
            if (i > 0) {
                EXPECT_GT(int32_t(read[i] - read[i - 1]), 0) << i;
            }
        }
    }
}

}  // namespace
