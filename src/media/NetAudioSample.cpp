// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/NetAudioSample.h"

#include <cstring>

#include "platform/SysLog.h"
#include "stream/NetFFmpegAudioDecoderDelegate.h"

// Copies a block of interleaved sound into an audio sample stamped with the caller's time; a null
// pointer or less than one whole frame is logged and gives null.
SampleBufferPtr netAudioSample(const uint8_t* data, int32_t size, double seconds) {
    const int32_t frames = data && size > 0 ? size / kNetAudioBytesPerFrame : 0;
    if (frames <= 0) {
        SysLogf("Can't create CMSampleBufferRef. error: %ld", -1L);
        return nullptr;
    }
    auto sample = std::make_shared<SampleBuffer>();
    sample->mediaType = MediaType::Audio;
    sample->sampleRate = kNetAudioOutputSampleRate;
    sample->channels = kNetAudioOutputChannels;
    sample->samples.resize(size_t(frames) * kNetAudioOutputChannels);
    // Whole frames only: 10 bytes at 4 a frame copy 8.
    std::memcpy(sample->samples.data(), data, size_t(frames) * kNetAudioBytesPerFrame);
    sample->presentationTimeStamp = MediaTime::make(int64_t(seconds * 30000), 30000);
    sample->decodeTimeStamp = sample->presentationTimeStamp;
    // The length of one sample frame, not of the block.
    sample->duration = MediaTime::make(1, kNetAudioOutputSampleRate);
    return sample;
}
