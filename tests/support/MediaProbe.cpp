// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MediaProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>

#include "support/TestUtil.h"


// Answers questions about media files by running ffprobe or ffmpeg and reading their output, or by
// searching the bytes of the file itself. Each call works on the file afresh, and failure comes
// back as a value: a false flag, an empty result or -1. The stream lookup returns the first stream
// of a type, or null; its pointer leads into the probed file's own list and lasts only as long as
// that list is unchanged.
const ProbedStream* ProbedFile::stream(const QString& type) const {
    for (const auto& s : streams)
        if (s.codecType == type) return &s;
    return nullptr;
}

// ffprobe writes durations, bit rates and the sample rate as JSON strings but sizes and channels
// as numbers, hence the two ways of reading. A field that is absent becomes 0 or an empty string.
ProbedFile probeMedia(const QString& path) {
    ProbedFile f;
    QByteArray json;
    if (!runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_format", "-show_streams", "-of", "json", path},
                    json))
        return f;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject format = root.value("format").toObject();
    f.formatName = format.value("format_name").toString();
    f.duration = format.value("duration").toString().toDouble();
    f.bitRate = format.value("bit_rate").toString().toLongLong();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject o = v.toObject();
        ProbedStream s;
        s.codecType = o.value("codec_type").toString();
        s.codecName = o.value("codec_name").toString();
        s.pixFmt = o.value("pix_fmt").toString();
        s.width = o.value("width").toInt();
        s.height = o.value("height").toInt();
        s.sampleRate = o.value("sample_rate").toString().toInt();
        s.channels = o.value("channels").toInt();
        // The count comes from -count_frames, which makes ffprobe read the whole stream; -1 keeps
        // "not reported" apart from a count of 0.
        s.frames = o.contains("nb_read_frames") ? o.value("nb_read_frames").toString().toLongLong() : -1;
        s.startTime = o.value("start_time").toString().toDouble();
        s.duration = o.value("duration").toString().toDouble();
        s.bitRate = o.value("bit_rate").toString().toLongLong();
        s.sampleAspectRatio = o.value("sample_aspect_ratio").toString();
        f.streams.push_back(s);
    }
    // A file in which no stream was found counts as not probed.
    f.ok = !f.streams.empty();
    return f;
}

std::vector<double> videoFrameTimes(const QString& path) {
    QByteArray json;
    std::vector<double> times;
    if (!runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                     "json", path},
                    json))
        return times;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).object().value("packets").toArray())
        times.push_back(v.toObject().value("pts_time").toString().toDouble());
    // Packets come in decoding order, which differs from display order when there are B-frames.
    std::sort(times.begin(), times.end());
    return times;
}

// The index counts from 0. The comma in the filter is escaped because a bare one would end the
// select filter and begin another.
cv::Mat decodeMovieFrame(const QString& path, int index, int width, int height) {
    QByteArray raw;
    if (!runProgram({"ffmpeg", "-v", "error", "-i", path, "-vf", QString("select=eq(n\\,%1)").arg(index), "-vframes",
                     "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
                    raw))
        return {};
    // An index past the end yields no bytes, and a movie of another size the wrong number; both
    // end here. A 1920x1080 picture needs 8294400 bytes.
    if (raw.size() != qsizetype(width) * height * 4) return {};
    return cv::Mat(height, width, CV_8UC4, const_cast<char*>(raw.constData())).clone();
}

// Each picture is handed over in the same buffer, which the next one overwrites, so the callback
// must clone what it wants to keep. Passthrough stops ffmpeg from doubling or dropping pictures to
// even out the rate.
bool forEachMovieFrame(const QString& path, cv::Size size, const std::function<void(const cv::Mat&)>& fn) {
    cv::Mat frame(size, CV_8UC4);
    const size_t frameBytes = frame.total() * frame.elemSize();
    size_t filled = 0;
    return runProgram({"ffmpeg", "-v", "error", "-i", path, "-vf", QString("scale=%1:%2").arg(size.width).arg(size.height),
                       "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
                      [&](const char* data, size_t n) {
                          while (n > 0) {
                              // Chunks need not end where pictures do. At 64x32 a picture has 8192
                              // bytes: a first chunk of 10000 completes one and leaves 1808 for
                              // the next. An incomplete last picture is never handed over.
                              const size_t take = std::min(n, frameBytes - filled);
                              std::memcpy(frame.data + filled, data, take);
                              filled += take;
                              data += take;
                              n -= take;
                              if (filled == frameBytes) {
                                  fn(frame);
                                  filled = 0;
                              }
                          }
                      });
}

// Looks only in the first directory of the file and returns -1 when the tag is not there.
long tiffTag(const QString& path, int tag) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray d = file.readAll();
    if (d.size() < 8) return -1;
    const bool little = d.startsWith("II");
    auto u16 = [&](qsizetype at) -> unsigned {
        // Reads past the end give 0, so a directory offset beyond a cut-off file finds no entries.
        if (at + 2 > d.size()) return 0;
        const auto a = uint8_t(d[at]), b = uint8_t(d[at + 1]);
        return little ? unsigned(a | (b << 8)) : unsigned((a << 8) | b);
    };
    auto u32 = [&](qsizetype at) -> unsigned long {
        return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
    };
    const qsizetype ifd = qsizetype(u32(4));
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with the directory at 8, entry 1 starts at
        // 22. Within an entry the type is at 2 and the value at 8.
        const qsizetype e = ifd + 2 + qsizetype(i) * 12;
        if (int(u16(e)) != tag) continue;
        const unsigned type = u16(e + 2);
        // A 16-bit value fills the first two bytes of its four-byte field; read as 32 bits in a
        // big-endian file, 1 would become 65536.
        return type == 3 ? long(u16(e + 8)) : long(u32(e + 8));
    }
    return -1;
}

long long h264TargetKbps(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = f.readAll();
    const int at = bytes.indexOf(" bitrate=");
    if (at < 0) return -1;
    // Skips the 9 characters of the search text, so " bitrate=8000 " gives 8000. Without a digit
    // after it the conversion fails and the result is -1.
    int end = at + 9;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
    bool ok = false;
    const long long kbps = bytes.mid(at + 9, end - at - 9).toLongLong(&ok);
    return ok ? kbps : -1;
}

SoundSilence soundSilence(const QString& path) {
    SoundSilence r;
    constexpr int kRate = 48000;
    QByteArray raw;
    if (!runProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-af", "aresample=48000", "-ac", "1", "-f",
                     "s16le", "-"},
                    raw))
        return r;
    const auto* samples = reinterpret_cast<const int16_t*>(raw.constData());
    const size_t count = size_t(raw.size()) / 2;
    // Set once ffmpeg has succeeded, even if it gave no samples; the length is then 0.
    r.read = true;
    r.length = double(count) / kRate;
    // 240 samples, or 5 ms: silence is measured in steps of this length.
    const size_t window = kRate / 200;
    double run = 0;
    bool leading = true;
    for (size_t at = 0; at < count; at += window) {
        const size_t end = std::min(count, at + window);
        bool silent = true;
        // One sample beyond 8 in either direction makes the whole window loud. Widening to int
        // first lets -32768 have an absolute value.
        for (size_t i = at; i < end && silent; ++i) silent = std::abs(int(samples[i])) <= 8;
        if (silent) {
            // Adds the window's real length, as the last one may be shorter.
            run += double(end - at) / kRate;
            r.longestSilence = std::max(r.longestSilence, run);
            // Follows the run until the first loud window and then stays. In a wholly silent file
            // it equals the longest silence.
            if (leading) r.leadingSilence = run;
        } else {
            run = 0;
            leading = false;
        }
    }
    return r;
}
