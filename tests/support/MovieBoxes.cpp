// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MovieBoxes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <functional>

#include "support/MediaProbe.h"
#include "support/TestUtil.h"

namespace {

// Seconds from 1904-01-01 (the movie epoch) to 1970-01-01.
constexpr int64_t kMovieEpochToUnix = 2082844800;

// Every read goes through the one file position, so each method seeks before it reads a box. The
// file is held by reference and must stay open while the reader is used.
struct Reader {
    QFile& file;
    // Builds a big-endian number, the byte order of box fields: 00 00 01 00 gives 256. A short
    // read gives 0, not a number made of the bytes that were there.
    uint64_t u(int bytes) {
        const QByteArray b = file.read(bytes);
        uint64_t v = 0;
        for (char c : b) v = (v << 8) | uint8_t(c);
        return b.size() == bytes ? v : 0;
    }
    // Calls fn(type, bodyStart, bodyEnd) for each box in [from, to).
    bool boxes(int64_t from, int64_t to, const std::function<void(const QString&, int64_t, int64_t)>& fn) {
        // The walk keeps its own offset because fn may seek or walk nested boxes in the same file;
        // the next turn seeks again to the following header.
        int64_t at = from;
        while (at + 8 <= to) {
            if (!file.seek(at)) return false;
            uint64_t size = u(4);
            const QString type = QString::fromLatin1(file.read(4));
            int64_t body = at + 8;
            // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes
            // the header 16 bytes long; 0 means that the box runs to the end of the range.
            if (size == 1) {
                size = u(8);
                body += 8;
            } else if (size == 0) {
                size = uint64_t(to - at);
            }
            // The size counts the header too, so a value below 8 (16 in the long form) is
            // malformed. A box at 100 of size 24 has its body from 108 to 124, and the next header
            // is read at 124.
            if (size < uint64_t(body - at) || at + int64_t(size) > to) return false;
            fn(type, body, at + int64_t(size));
            at += int64_t(size);
        }
        // One to seven bytes left over cannot hold a header; they end the loop and make the walk
        // fail.
        return at == to;
    }
    // The creation time of a full box with version-dependent times (mvhd, tkhd).
    uint64_t creationTime(int64_t body) {
        // One version byte and three flag bytes come first. Version 1 stores its times in 64 bits,
        // the other in 32, so the flags must be skipped before the right width is read.
        file.seek(body);
        const uint64_t version = u(1);
        u(3);
        return version == 1 ? u(8) : u(4);
    }
};

// An empty object stands for a failed run as well as for output that is not JSON, so values looked
// up in it later turn into 0 or empty strings.
QJsonObject probeJson(const QStringList& args) {
    QByteArray json;
    if (!runProgram(args, json)) return {};
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

// Goes down moov, trak, mdia, minf, stbl with one nested walk for each level, the callbacks
// filling `m` and `track` by reference. `read` reports the top-level walk: its boxes have to fill
// the file exactly.
MovieBoxes readMovieBoxes(const QString& path) {
    MovieBoxes m;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return m;
    Reader r{file};
    bool ok = r.boxes(0, file.size(), [&](const QString& type, int64_t body, int64_t end) {
        m.topLevel << type;
        if (type == "ftyp") {
            file.seek(body);
            m.majorBrand = QString::fromLatin1(file.read(4));
        }
        if (type != "moov") return;
        r.boxes(body, end, [&](const QString& t, int64_t b, int64_t e) {
            if (t == "mvhd") m.creationTime = r.creationTime(b);
            if (t == "mvex") m.hasMvex = true;
            if (t != "trak") return;
            MovieTrackBoxes track;
            r.boxes(b, e, [&](const QString& tt, int64_t tb, int64_t te) {
                if (tt == "tkhd") track.creationTime = r.creationTime(tb);
                if (tt != "mdia") return;
                r.boxes(tb, te, [&](const QString& mt, int64_t mb, int64_t me) {
                    if (mt != "minf") return;
                    r.boxes(mb, me, [&](const QString& it, int64_t ib, int64_t ie) {
                        if (it != "stbl") return;
                        r.boxes(ib, ie, [&](const QString& st, int64_t sb, int64_t) {
                            track.sampleTables << st;
                            if (st == "stsz") {
                                file.seek(sb + 8);  // version, flags, default size
                                track.sampleCount = uint32_t(r.u(4));
                            }
                        });
                    });
                });
            });
            // Added after the nested walk has filled it, since the vector takes a copy.
            m.tracks.push_back(track);
        });
    });
    m.read = ok;
    return m;
}

::testing::AssertionResult isRegularMovie(const QString& path, long long frames) {
    // The checks on the file's own bytes come first and the ones that start ffprobe and ffmpeg
    // last; the first that fails returns with its reason.
    const MovieBoxes m = readMovieBoxes(path);
    if (!m.read) return ::testing::AssertionFailure() << "the boxes of " << path.toStdString() << " cannot be read";
    const std::string boxes = m.topLevel.join(" ").toStdString();
    const auto moov = m.topLevel.indexOf("moov"), mdat = m.topLevel.indexOf("mdat");
    // indexOf gives -1 for a missing box, which would pass as "before the mdat"; the count of moov
    // rules that out first.
    if (m.topLevel.count("moov") != 1 || mdat < 0 || moov > mdat)
        return ::testing::AssertionFailure() << "not one moov before the mdat: " << boxes;
    for (const char* fragmentBox : {"moof", "mfra", "sidx", "styp"})
        if (m.topLevel.contains(fragmentBox)) return ::testing::AssertionFailure() << "fragments: " << boxes;
    if (m.hasMvex) return ::testing::AssertionFailure() << "the moov announces fragments (mvex)";
    // Brands are four characters long, so the QuickTime one is padded with two spaces. The file
    // name decides which brand is expected, and the match on ".mov" is case-sensitive.
    const bool quickTime = path.endsWith(".mov");
    if (quickTime ? m.majorBrand != "qt  " : (m.majorBrand != "isom" && m.majorBrand != "mp42"))
        return ::testing::AssertionFailure() << "brand \"" << m.majorBrand.toStdString() << "\" for " << path.toStdString();
    // Header times count from 1904, so the present is moved to that scale before comparing.
    // "Today" means the last 24 hours, not the calendar day, with 60 seconds allowed ahead of the
    // clock.
    const int64_t now = QDateTime::currentSecsSinceEpoch() + kMovieEpochToUnix;
    const auto today = [&](uint64_t t) { return int64_t(t) > now - 86400 && int64_t(t) <= now + 60; };
    if (!today(m.creationTime)) return ::testing::AssertionFailure() << "movie creation time " << m.creationTime;
    if (m.tracks.empty()) return ::testing::AssertionFailure() << "no track";
    for (const MovieTrackBoxes& t : m.tracks) {
        if (!today(t.creationTime)) return ::testing::AssertionFailure() << "track creation time " << t.creationTime;
        for (const char* table : {"stsd", "stts", "stsc", "stsz"})
            if (!t.sampleTables.contains(table))
                return ::testing::AssertionFailure() << "a track lacks " << table << ": " << t.sampleTables.join(" ").toStdString();
        // Chunk offsets come in 32 bits (stco) or 64 bits (co64); either table will do.
        if (!t.sampleTables.contains("stco") && !t.sampleTables.contains("co64"))
            return ::testing::AssertionFailure() << "a track has no chunk offsets";
        if (t.sampleCount == 0) return ::testing::AssertionFailure() << "a track with no samples in its tables";
    }

    // As ffprobe reads it: the header's count is the pictures decoded.
    const QJsonObject probe = probeJson({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                         "-show_entries", "stream=nb_frames,nb_read_frames,duration:format=start_time",
                                         "-of", "json", path});
    // ffprobe writes these counts as JSON strings, hence toString before the conversion. After a
    // failed probe both are 0, which the next check refuses.
    const QJsonObject video = probe.value("streams").toArray().first().toObject();
    const long long inHeader = video.value("nb_frames").toString().toLongLong();
    const long long decoded = video.value("nb_read_frames").toString().toLongLong();
    if (inHeader <= 0 || inHeader != decoded)
        return ::testing::AssertionFailure() << "header says " << inHeader << " pictures, " << decoded << " decoded";
    if (frames >= 0 && decoded != frames)
        return ::testing::AssertionFailure() << decoded << " pictures, not " << frames;

    // A seek to the middle lands on the middle picture.
    const std::vector<double> times = videoFrameTimes(path);
    const ProbedFile f = probeMedia(path);
    const ProbedStream* v = f.stream("video");
    // There must be one time for each decoded picture, because the same index picks the time to
    // seek to and the picture to expect.
    if (times.size() != size_t(decoded) || !v) return ::testing::AssertionFailure() << "picture times cannot be read";
    const size_t middle = times.size() / 2;
    // ffmpeg counts an -ss placed before -i from the file's start time, while the picture times
    // are absolute. With a start of 0.5, a picture at 1.5 is reached by seeking to 1.0.
    const double start = probe.value("format").toObject().value("start_time").toString().toDouble();
    const cv::Mat expected = decodeMovieFrame(path, int(middle), v->width, v->height);
    QByteArray raw;
    runProgram({"ffmpeg", "-v", "error", "-ss", QString::number(times[middle] - start, 'f', 6), "-i", path,
                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
               raw);
    // The size is compared first, so memcmp stays within both buffers and a failed ffmpeg run ends
    // here too. Identical neighbouring pictures cannot be told apart, so the movie's pictures need
    // to differ for a seek that is one off to show.
    if (expected.empty() || raw.size() != qsizetype(expected.total() * expected.elemSize()) ||
        std::memcmp(raw.constData(), expected.data, size_t(raw.size())) != 0)
        return ::testing::AssertionFailure() << "a seek to " << times[middle] << " s does not land on picture " << middle;
    return ::testing::AssertionSuccess();
}
