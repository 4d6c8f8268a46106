// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Receivers of decoded network sound. The decoder holds its receiver weakly
// and locks it for each block.

#include <QString>
#include <cstdint>

// Blocks are 48 kHz, 2 channels interleaved, signed 16-bit native-endian:
// 4 bytes per sample frame.
constexpr int kNetAudioOutputSampleRate = 48000;
constexpr int kNetAudioOutputChannels = 2;
constexpr int kNetAudioBytesPerFrame = 4;

// The receiver of decoded sound, one interface for every pane; each call
// carries the pane number of the decoder.
class NetFFmpegAudioDecoderDelegate {
public:
    virtual ~NetFFmpegAudioDecoderDelegate() = default;
    // Called on the pane's read queue. data is valid only during the call; size in bytes;
    // pts in whole seconds; currentTime the packet's time in seconds.
    virtual void getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        int pane, const QString& deviceIP, int32_t previewArea, const uint8_t* data, int32_t size, int64_t pts,
        bool isFirstFrame, double currentTime) = 0;
};

// The per-pane names.
using NetFFmpegAudioDecoderDelegate1 = NetFFmpegAudioDecoderDelegate;
using NetFFmpegAudioDecoderDelegate2 = NetFFmpegAudioDecoderDelegate;
using NetFFmpegAudioDecoderDelegate3 = NetFFmpegAudioDecoderDelegate;
using NetFFmpegAudioDecoderDelegate4 = NetFFmpegAudioDecoderDelegate;
