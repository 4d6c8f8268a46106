// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/SoundEncoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "av/AVErrorText.h"
#include "av/EncoderPackets.h"
#include "av/MovieFile.h"
#include "av/VideoEncoder.h"

namespace {

// Sound that arrives this far from where the time line expects it is taken
// as a gap (filled with silence) or an overlap (left out).
constexpr double kAudioDriftTolerance = 0.05;
// Sound waits for the picture it goes with, so that the sound track ends with
// the last picture; past this much it is written anyway (pictures that stopped
// coming must not hold the sound in memory without end).
constexpr double kMaxHeldSoundSeconds = 10;

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

}  // namespace

SoundEncoder::SoundEncoder(const AudioOutputSettings& settings) : settings_(settings) {}

SoundEncoder::~SoundEncoder() { release(); }

bool SoundEncoder::open(MovieFile& file, QString* why) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *why = "no AAC encoder";
        return false;
    }
    enc_ = avcodec_alloc_context3(codec);
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc_->sample_rate = settings_.sampleRate;
    av_channel_layout_default(&enc_->ch_layout, settings_.channels);
    enc_->bit_rate = int64_t(settings_.bitRatePerChannel) * settings_.channels;
    enc_->time_base = {1, settings_.sampleRate};
    if (file.wantsGlobalHeader()) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(enc_, codec, nullptr);
    if (r < 0) {
        *why = "the AAC encoder refused the settings: " + avErrorText(r);
        return false;
    }
    file_ = &file;
    stream_ = file.addStream(enc_);
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings_.channels,
                                enc_->frame_size > 0 ? enc_->frame_size * 4 : 4096);
    return true;
}

int SoundEncoder::delay() const { return enc_ ? std::max(0, enc_->initial_padding) : 0; }

// The sound's place (in output samples, as encode counts them) at a time of
// the picture's time line.
int64_t SoundEncoder::positionAt(int64_t videoTime) const {
    return av_rescale_q(videoTime, {1, VideoEncoder::kTimeScale}, {1, settings_.sampleRate}) - delay();
}

bool SoundEncoder::drain(QString* why) {
    return drainEncoder(
        enc_, "AAC",
        [&](AVPacket* pkt) {
            // The priming samples stand before the sound's time 0.
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += delay();
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += delay();
            return file_->write(pkt, stream_, why);
        },
        why);
}

bool SoundEncoder::encodeFifo(bool all, std::optional<int64_t> limitTime, QString* why) {
    const int frameSize = enc_->frame_size > 0 ? enc_->frame_size : 1024;
    const int64_t limit = limitTime ? positionAt(*limitTime) : INT64_MAX;
    const int64_t maxHeld = int64_t(kMaxHeldSoundSeconds * settings_.sampleRate);
    for (;;) {
        const int queued = av_audio_fifo_size(fifo_);
        if (queued <= 0) break;
        int n = std::min(frameSize, queued);
        if (encoded_ + n > limit) {
            if (all) {
                n = int(std::max<int64_t>(0, limit - encoded_));
                if (n == 0) {
                    av_audio_fifo_reset(fifo_);
                    break;
                }
            } else if (queued <= maxHeld) {
                break;
            }
        }
        if (!all && n < frameSize) break;
        std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
        f->format = enc_->sample_fmt;
        f->sample_rate = enc_->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout);
        f->nb_samples = n;
        if (av_frame_get_buffer(f.get(), 0) < 0) {
            *why = "out of memory for sound";
            return false;
        }
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->data), n);
        f->pts = encoded_;
        encoded_ += n;
        const int r = avcodec_send_frame(enc_, f.get());
        if (r < 0) {
            *why = "the AAC encoder refused sound: " + avErrorText(r);
            return false;
        }
        if (!drain(why)) return false;
    }
    return true;
}

bool SoundEncoder::encode(const SampleBuffer& block, MediaTime sessionStart, std::optional<int64_t> picturesUpTo,
                          QString* why) {
    const int inRate = block.sampleRate > 0 ? block.sampleRate : settings_.sampleRate;
    const int inChannels = std::clamp(block.channels, 1, 8);
    const int outRate = settings_.sampleRate;
    const int64_t frames = block.frameCount();
    if (frames <= 0 || !block.presentationTimeStamp.isValid()) return true;
    // Where the block belongs on the movie's time line, in output samples.
    // The encoder's priming samples come first and take the place of the
    // sound's first moments, so that no packet lies before time 0.
    const double at = (block.presentationTimeStamp.seconds() - sessionStart.seconds()) * outRate - delay();
    int64_t skip = 0;  // input frames left out
    const double expected = double(queued_);
    const double tolerance = kAudioDriftTolerance * outRate;
    if (at < expected - tolerance || at < 0) {
        // Sound before the first picture, or sound already covered.
        const double covered = std::max(expected, 0.0) - at;
        skip = int64_t(std::ceil(covered * inRate / outRate));
        if (skip >= frames) return true;
    } else if (at > expected + tolerance) {
        // A gap in the sound: silence keeps the rest in step with the picture.
        const int gap = int(std::min<double>(at - expected, double(outRate) * 10));
        std::vector<float> zeros(size_t(gap), 0.f);
        std::vector<void*> planes(size_t(settings_.channels), zeros.data());
        av_audio_fifo_write(fifo_, planes.data(), gap);
        queued_ += gap;
    }
    if (!swr_ || swrRate_ != inRate || swrChannels_ != inChannels) {
        if (swr_) swr_free(&swr_);
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, inChannels);
        const bool made = swr_alloc_set_opts2(&swr_, &enc_->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout,
                                              AV_SAMPLE_FMT_S16, inRate, 0, nullptr) >= 0 &&
                          swr_init(swr_) >= 0;
        av_channel_layout_uninit(&inLayout);
        if (!made) {
            *why = "the sound cannot be resampled";
            return false;
        }
        swrRate_ = inRate;
        swrChannels_ = inChannels;
    }
    const int16_t* in = block.samples.data() + skip * inChannels;
    const int inCount = int(frames - skip);
    const int outMax = swr_get_out_samples(swr_, inCount);
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, settings_.channels, std::max(outMax, 1), AV_SAMPLE_FMT_FLTP,
                                           0) < 0) {
        *why = "out of memory for sound";
        return false;
    }
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int made = swr_convert(swr_, out, outMax, inPlanes, inCount);
    if (made > 0) {
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), made);
        queued_ += made;
    }
    av_freep(&out[0]);
    av_freep(&out);
    if (made < 0) {
        *why = "the sound cannot be resampled";
        return false;
    }
    return encodeFifo(false, picturesUpTo, why);
}

bool SoundEncoder::flush(std::optional<int64_t> picturesEnd, QString* why) {
    if (!encodeFifo(true, picturesEnd, why)) return false;
    avcodec_send_frame(enc_, nullptr);
    return drain(why);
}

void SoundEncoder::release() {
    if (enc_) avcodec_free_context(&enc_);
    if (swr_) swr_free(&swr_);
    if (fifo_) {
        av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
    }
}
