// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What ffprobe and ffmpeg read from a picture or movie file: the way the
// tests look at written files as another program would.

#include <QString>

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

struct ProbedStream {
    QString codecType;  // "video", "audio"
    QString codecName;  // "h264", "aac", "mjpeg", "png", "bmp", "tiff"
    QString pixFmt;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    long long frames = -1;  // counted by decoding
    double startTime = 0, duration = 0;
    long long bitRate = 0;
    QString sampleAspectRatio;
};

struct ProbedFile {
    bool ok = false;  // ffprobe could read it
    QString formatName;
    double duration = 0;
    long long bitRate = 0;
    std::vector<ProbedStream> streams;
    const ProbedStream* stream(const QString& type) const;
};

// ffprobe -show_format -show_streams -count_frames.
ProbedFile probeMedia(const QString& path);

// The presentation times (seconds) of a movie's video frames, in order.
std::vector<double> videoFrameTimes(const QString& path);

// A movie's sound as heard: how long it plays (from the movie's time 0) and
// the longest stretch of it that is digital silence (all its samples within
// a few steps of zero), found in 5 ms windows of the first channel.
struct SoundSilence {
    bool read = false;
    double length = 0;          // seconds of sound decoded
    double longestSilence = 0;  // seconds
    double leadingSilence = 0;  // seconds of silence it starts with
};
SoundSilence soundSilence(const QString& path);

// The frame at `index` of a movie's video, decoded by ffmpeg, as BGRA.
cv::Mat decodeMovieFrame(const QString& path, int index, int width, int height);
// Every frame of a movie's video in order, decoded by ffmpeg and scaled to
// `size`, as BGRA, one at a time; false when ffmpeg failed.
bool forEachMovieFrame(const QString& path, cv::Size size, const std::function<void(const cv::Mat& bgra)>& fn);

// The average bit rate (kbit/s) an H.264 movie's encoder was asked for, as
// x264 states it in the stream ("bitrate=N" of its options); -1 when absent.
long long h264TargetKbps(const QString& path);

// The value of a tag of a TIFF file's first directory (-1 when absent).
long tiffTag(const QString& path, int tag);
