#pragma once
// Receivers of decoded network sound, one interface per pane (1 to 4). The
// decoder holds its receiver weakly and locks it for each block.

#include <QString>
#include <cstdint>

// Blocks are 48 kHz, 2 channels interleaved, signed 16-bit native-endian:
// 4 bytes per sample frame.
constexpr int kNetAudioOutputSampleRate = 48000;
constexpr int kNetAudioOutputChannels = 2;
constexpr int kNetAudioBytesPerFrame = 4;

#define OVH_DECLARE_NET_AUDIO_DELEGATE(N)                                                              \
    class NetFFmpegAudioDecoderDelegate##N {                                                           \
    public:                                                                                            \
        virtual ~NetFFmpegAudioDecoderDelegate##N() = default;                                         \
        /* Called on the pane's read queue. data is valid only during the call; size in bytes;     */  \
        /* pts in whole seconds; currentTime the packet's time in seconds.                         */  \
        virtual void getDecodeAudioDataByFFmpeg##N##_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime( \
            const QString& deviceIP, int32_t previewArea, const uint8_t* data, int32_t size, int64_t pts,      \
            bool isFirstFrame, double currentTime) = 0;                                                \
    };

OVH_DECLARE_NET_AUDIO_DELEGATE(1)
OVH_DECLARE_NET_AUDIO_DELEGATE(2)
OVH_DECLARE_NET_AUDIO_DELEGATE(3)
OVH_DECLARE_NET_AUDIO_DELEGATE(4)
#undef OVH_DECLARE_NET_AUDIO_DELEGATE

template <int Pane>
struct NetAudioDelegateOf;

#define OVH_NET_AUDIO_DELEGATE_TRAITS(N)                                                               \
    template <>                                                                                        \
    struct NetAudioDelegateOf<N> {                                                                     \
        using type = NetFFmpegAudioDecoderDelegate##N;                                                 \
        static void call(type& d, const QString& ip, int32_t area, const uint8_t* data, int32_t size, \
                         int64_t pts, bool first, double currentTime) {                                \
            d.getDecodeAudioDataByFFmpeg##N##_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime( \
                ip, area, data, size, pts, first, currentTime);                                        \
        }                                                                                              \
    };

OVH_NET_AUDIO_DELEGATE_TRAITS(1)
OVH_NET_AUDIO_DELEGATE_TRAITS(2)
OVH_NET_AUDIO_DELEGATE_TRAITS(3)
OVH_NET_AUDIO_DELEGATE_TRAITS(4)
#undef OVH_NET_AUDIO_DELEGATE_TRAITS
