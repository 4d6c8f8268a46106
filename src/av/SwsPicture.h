// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The BGRA pictures libswscale converts decoded video into. Its vector code
// stores whole blocks of pixels: at a width that is no multiple of its block
// it writes past the end of each row, and past the end of the picture after
// the last one. A buffer of exactly width x height x 4 bytes is overrun, and
// the heap breaks later, far from the cause. Every sws_scale destination of
// the application comes from here.

#include <memory>

#include <opencv2/core.hpp>

struct AVFrame;
struct SwsContext;
class FramePool;

// A width x height BGRA picture (CV_8UC4) whose rows lie a multiple of 64
// bytes apart, inside a buffer that runs on one row past the last; from
// `pool` when one is given. Empty when the size is not positive or memory
// runs out.
cv::Mat swsPictureBGRA(int width, int height, FramePool* pool = nullptr);

// The decoded picture converted to BGRA at its own size through `*context`
// (made, or reused when it fits; the caller frees it), shared among
// `threads` threads. Empty when the frame has no size or cannot be converted.
cv::Mat scaleToBGRA(SwsContext** context, const AVFrame* frame, FramePool* pool = nullptr, int threads = 1);

// How many threads share the work on one picture of this size: one core
// takes longer than a frame's time over a picture larger than 1080p (its
// decoding, conversion or encoding); up to four for those, one for the rest.
int pictureThreads(int width, int height);

// A bilinear converter between two sizes and formats (AVPixelFormat values)
// that shares its work among `threads` threads; null when libswscale refuses.
SwsContext* makeSwsConverter(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat, int threads);
bool isLargePicture(int width, int height);

// A decoded picture not yet converted: a reference to the decoder's frame
// (no copy of its pixels), so that the one full-size BGRA picture is made
// where it is used, into a buffer let go of just before.
class DecodedPicture {
public:
    // A new reference to the frame's buffers; null when the frame has no
    // size or no reference can be made.
    static std::shared_ptr<const DecodedPicture> of(const AVFrame* frame);
    ~DecodedPicture();
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    cv::Size size() const { return size_; }
    const AVFrame* frame() const { return frame_; }

private:
    explicit DecodedPicture(AVFrame* frame);
    AVFrame* frame_;
    cv::Size size_;
};

// Makes the BGRA pictures of decoded pictures: the same pixels scaleToBGRA
// makes of their frames (at their own size, on pictureThreads() threads).
// One thread at a time.
class BGRAConverter {
public:
    BGRAConverter() = default;
    ~BGRAConverter();
    BGRAConverter(const BGRAConverter&) = delete;
    BGRAConverter& operator=(const BGRAConverter&) = delete;
    // Empty when it cannot be converted or memory runs out.
    cv::Mat convert(const DecodedPicture& picture, FramePool* pool);
    // Frees the converter (a later convert makes it again).
    void reset();

private:
    SwsContext* context_ = nullptr;
};

// The BGRA rows of a decoded picture made a band at a time, for a reader
// that goes down the picture: the bytes BGRAConverter makes of the whole
// picture, with a few dozen rows of them in memory. One thread at a time.
class BGRABands {
public:
    BGRABands() = default;
    ~BGRABands();
    BGRABands(const BGRABands&) = delete;
    BGRABands& operator=(const BGRABands&) = delete;
    // Whether a picture's rows can be made this way: 8-bit planar 4:2:0 of
    // an even height, which libswscale converts row by row from each row
    // and its chroma row alone, and no larger than 1080p (larger ones are
    // converted on several threads).
    static bool takes(const DecodedPicture& picture);
    // Reads `picture` from now on (held until the next start or reset).
    void start(std::shared_ptr<const DecodedPicture> picture);
    cv::Size size() const;
    // Rows y .. y + count - 1 of the picture (count at most kMaxRows),
    // step() bytes apart; valid until the next call. Null when they cannot
    // be made.
    const uint8_t* rows(int y, int count);
    size_t step() const { return buffer_.empty() ? 0 : buffer_.step[0]; }
    // Lets go of the picture, the rows and the converters.
    void reset();
    static constexpr int kMaxRows = 16;

private:
    // Converts band k of the picture into the buffer after the ones held.
    bool convertBand(int k);
    std::shared_ptr<const DecodedPicture> picture_;
    cv::Mat buffer_;        // kBands bands of rows, and one row the vector stores may reach
    int first_ = 0, held_ = 0;  // bands first_ .. first_ + held_ - 1 are in the buffer, in order
    SwsContext* band_ = nullptr;  // for a whole band
    SwsContext* last_ = nullptr;  // for the picture's last band, when it is shorter
};

