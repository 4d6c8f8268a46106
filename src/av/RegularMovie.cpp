// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/RegularMovie.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "av/AVErrorText.h"

namespace {

std::atomic<bool> writesHeld{false};

struct Input {
    AVFormatContext* fmt = nullptr;
    ~Input() { avformat_close_input(&fmt); }
    bool open(const QString& path, QString* why) {
        const int r = avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr);
        if (r < 0) {
            *why = "cannot read the movie: " + avErrorText(r);
            return false;
        }
        const int s = avformat_find_stream_info(fmt, nullptr);
        if (s < 0) {
            *why = "cannot read the movie's streams: " + avErrorText(s);
            return false;
        }
        return true;
    }
};

bool isCopied(const AVStream* st) {
    const AVMediaType kind = st->codecpar->codec_type;
    return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO;
}

// Whether the file's end cut this packet short: the demuxer marks a short
// read, and the fragment's header gives the size the packet should have.
bool cutShort(AVStream* st, const AVPacket* pkt, int64_t fileSize) {
    if (pkt->flags & AV_PKT_FLAG_CORRUPT) return true;
    if (pkt->pos < 0 || fileSize <= 0) return false;
    int64_t declared = pkt->size;
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, pkt->dts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
    if (e && e->pos == pkt->pos) declared = e->size;
    return pkt->pos + declared > fileSize;
}

// Reads the packets that a regular movie keeps, in file order. `fn` returns
// < 0 to stop with that error. 1 when the file's end cut a packet short.
template <typename Fn>
int readKeptPackets(AVFormatContext* in, AVPacket* pkt, int64_t fileSize, Fn&& fn) {
    for (;;) {
        const int r = av_read_frame(in, pkt);
        if (r == AVERROR_EOF) return 0;
        // A fragment cut off at its header: what came before is the movie.
        if (r < 0) return 0;
        AVStream* st = in->streams[pkt->stream_index];
        if (!isCopied(st) || pkt->size <= 0) {
            av_packet_unref(pkt);
            continue;
        }
        if (cutShort(st, pkt, fileSize)) {
            av_packet_unref(pkt);
            return 1;
        }
        const int f = fn(st, pkt);
        av_packet_unref(pkt);
        if (f < 0) return f;
    }
}

// Room for the moov ahead of the pictures, so that the muxer writes the
// movie front to back once instead of moving every picture behind the moov
// at its end: more than the sample tables of the samples the file's
// fragments list can take (each sample at most a size, a time, a time
// offset, a key-frame mark and a chunk of its own), found by a walk through
// the fragments that reads none of the pictures.
int64_t moovRoom(const QString& path) {
    Input scan;
    QString why;
    if (!scan.open(path, &why)) return -1;
    for (unsigned i = 0; i < scan.fmt->nb_streams; ++i) scan.fmt->streams[i]->discard = AVDISCARD_ALL;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(scan.fmt, pkt) >= 0) av_packet_unref(pkt);
    av_packet_free(&pkt);
    constexpr int64_t kBytesPerSample = 4 + 8 + 8 + 4 + 12 + 8;  // stsz, stts, ctts, stss, stsc, co64
    int64_t room = 64 * 1024;  // the headers, the sample descriptions, the edit lists
    for (unsigned i = 0; i < scan.fmt->nb_streams; ++i)
        room += 4096 + kBytesPerSample * avformat_index_get_entries_count(scan.fmt->streams[i]);
    return room;
}

class Output {
public:
    ~Output() {
        if (fmt_) {
            if (fmt_->pb) avio_closep(&fmt_->pb);
            avformat_free_context(fmt_);
        }
        if (fd_ >= 0) ::close(fd_);
        if (!kept_ && created_) ::unlink(path_.constData());
    }
    bool create(const QString& path, AssetFileType type, QString* why) {
        path_ = QFile::encodeName(path);
        // Made exclusively and locked first: a movie never replaces a file,
        // and a start meanwhile sees a movie being written.
        fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            *why = QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        created_ = true;
        ::flock(fd_, LOCK_EX | LOCK_NB);
        const char* format = type == AssetFileType::QuickTimeMovie ? "mov" : "mp4";
        const int r = avformat_alloc_output_context2(&fmt_, nullptr, format, path_.constData());
        if (r < 0 || !fmt_) {
            *why = "no muxer: " + avErrorText(r);
            return false;
        }
        return true;
    }
    AVFormatContext* fmt() const { return fmt_; }
    bool open(QString* why) {
        // The fast start reads the file back by its name to move the moov ahead.
        const int r = avio_open(&fmt_->pb, path_.constData(), AVIO_FLAG_WRITE);
        if (r < 0) {
            *why = "cannot open the file: " + avErrorText(r);
            return false;
        }
        return true;
    }
    bool close(QString* why) {
        if (avio_closep(&fmt_->pb) < 0) {
            *why = "cannot close the file";
            return false;
        }
        if (::fdatasync(fd_) != 0) {
            *why = QString("cannot write the file to the disk: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        kept_ = true;
        return true;
    }

private:
    QByteArray path_;
    AVFormatContext* fmt_ = nullptr;
    int fd_ = -1;
    bool created_ = false, kept_ = false;
};

}  // namespace

void holdRegularMovieWritesForTesting(bool held) { writesHeld = held; }

AssetFileType movieFileTypeOfName(const QString& path) {
    return path.endsWith(".mp4", Qt::CaseInsensitive) ? AssetFileType::MPEG4 : AssetFileType::QuickTimeMovie;
}

bool writeRegularMovie(const QString& inPath, const QString& outPath, AssetFileType type,
                       const RegularMovieOptions& options, QString* why) {
    QString scratch;
    if (!why) why = &scratch;
    const int64_t fileSize = QFileInfo(inPath).size();
    // The moov goes first: into room kept for it where the walk through the
    // fragments could say how much, else by the muxer's second pass.
    const int64_t room = moovRoom(inPath);
    const bool roomKept = room > 0 && room < INT_MAX;
    // The parts of the work, for the progress: the copy of the packets, and
    // the second pass where there is one.
    const double parts = roomKept ? 1 : 2;
    double partsDone = 0;
    const auto report = [&](double partDone) {
        if (options.progress) options.progress(std::min(1.0, (partsDone + partDone) / parts));
    };

    Input in;
    if (!in.open(inPath, why)) return false;
    Output out;
    if (!out.create(outPath, type, why)) return false;
    AVFormatContext* o = out.fmt();

    std::vector<int> streamOf(in.fmt->nb_streams, -1);
    for (unsigned i = 0; i < in.fmt->nb_streams; ++i) {
        const AVStream* ist = in.fmt->streams[i];
        if (!isCopied(ist)) continue;
        AVStream* ost = avformat_new_stream(o, nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
            *why = "cannot copy the movie's streams";
            return false;
        }
        ost->codecpar->codec_tag = 0;  // the container's own tag for the codec
        ost->time_base = ist->time_base;
        ost->sample_aspect_ratio = ist->sample_aspect_ratio;
        ost->avg_frame_rate = ist->avg_frame_rate;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        streamOf[i] = ost->index;
    }
    if (o->nb_streams == 0) {
        *why = "the movie holds no picture or sound";
        return false;
    }
    // The movie's time (in the movie and track headers): when it was recorded.
    if (const AVDictionaryEntry* t = av_dict_get(in.fmt->metadata, "creation_time", nullptr, 0)) {
        av_dict_set(&o->metadata, "creation_time", t->value, 0);
    } else {
        // A movie of an older run carries no time of its own: the file's last write.
        const QDateTime written = QFileInfo(inPath).lastModified().toUTC();
        av_dict_set(&o->metadata, "creation_time",
                    written.toString("yyyy-MM-ddTHH:mm:ss.zzz000Z").toUtf8().constData(), 0);
    }

    if (!out.open(why)) return false;
    AVDictionary* mux = nullptr;
    if (roomKept)
        av_dict_set_int(&mux, "moov_size", room, 0);
    else
        av_dict_set(&mux, "movflags", "+faststart", 0);
    int r = avformat_write_header(o, &mux);
    av_dict_free(&mux);
    if (r < 0) {
        *why = "cannot write the file header: " + avErrorText(r);
        return false;
    }

    // The sound goes no further than the pictures: a movie left by a crash
    // holds sound the encoder wrote ahead of pictures it still held, and one
    // cut off mid-fragment may hold the sound of pictures that are not there.
    // Sound past the pictures so far waits until a picture reaches it.
    bool hasPictures = false;
    for (unsigned i = 0; i < o->nb_streams; ++i) hasPictures |= o->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    double picturesEnd = 0;  // seconds
    int64_t lastPicture = AV_NOPTS_VALUE, pictureStep = 0;
    std::deque<AVPacket*> waiting;
    const auto send = [&](AVPacket* p) {
        AVStream* ist = in.fmt->streams[p->stream_index];
        const int index = streamOf[size_t(p->stream_index)];
        av_packet_rescale_ts(p, ist->time_base, o->streams[index]->time_base);
        p->stream_index = index;
        p->pos = -1;
        return av_interleaved_write_frame(o, p);
    };
    // Each stream's packets go one behind: the last one's duration is cut to
    // where its track ends, as the encoder's last sound block or the
    // recording's last picture lasts less than the packets before it.
    std::vector<AVPacket*> lastOf(in.fmt->nb_streams, nullptr);
    const auto write = [&](AVPacket* p) {
        AVPacket*& last = lastOf[size_t(p->stream_index)];
        const int r = last ? send(last) : 0;
        av_packet_free(&last);
        last = av_packet_clone(p);
        return r;
    };
    const auto seconds = [&](const AVPacket* p) { return double(p->pts) * av_q2d(in.fmt->streams[p->stream_index]->time_base); };
    // A movie read to its end: its tracks end where the file says.
    bool whole = true;
    const auto writeLast = [&](AVPacket* p) {
        const AVStream* st = in.fmt->streams[p->stream_index];
        if (whole && st->duration > 0 && st->start_time != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE) {
            const int64_t end = st->start_time + st->duration;
            if (end > p->pts && (p->duration <= 0 || p->pts + p->duration > end)) p->duration = end - p->pts;
        }
        return send(p);
    };
    AVPacket* pkt = av_packet_alloc();
    int64_t nextReport = 0;
    const int64_t reportStep = std::max<int64_t>(fileSize / 100, 1);
    r = readKeptPackets(in.fmt, pkt, fileSize, [&](AVStream* ist, AVPacket* p) {
        if (p->pos >= nextReport) {
            report(double(p->pos) / double(std::max<int64_t>(fileSize, 1)));
            nextReport = p->pos + reportStep;
        }
        const bool sound = ist->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (sound && hasPictures && (!waiting.empty() || (p->pts != AV_NOPTS_VALUE && seconds(p) >= picturesEnd))) {
            waiting.push_back(av_packet_clone(p));
            return 0;
        }
        if (!sound && p->pts != AV_NOPTS_VALUE) {
            // A picture without a duration of its own lasts as long as the one before it.
            if (lastPicture != AV_NOPTS_VALUE && p->pts > lastPicture) pictureStep = p->pts - lastPicture;
            lastPicture = p->pts;
            const int64_t lasts = p->duration > 0 ? p->duration : pictureStep;
            picturesEnd = std::max(picturesEnd, double(p->pts + lasts) * av_q2d(ist->time_base));
        }
        int w = write(p);
        while (w >= 0 && !waiting.empty() && seconds(waiting.front()) < picturesEnd) {
            AVPacket* held = waiting.front();
            waiting.pop_front();
            w = write(held);
            av_packet_free(&held);
        }
        return w;
    });
    whole = r == 0;
    if (r > 0) r = 0;
    for (AVPacket* held : waiting) av_packet_free(&held);  // after the last picture: left out
    for (AVPacket*& last : lastOf) {
        if (last && r >= 0) r = writeLast(last);
        av_packet_free(&last);
    }
    av_packet_free(&pkt);
    if (r >= 0 && o->pb->error < 0) r = o->pb->error;
    if (r < 0) {
        *why = "cannot write to the file: " + avErrorText(r);
        return false;
    }
    partsDone = 1;
    report(0);
    while (writesHeld) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r = av_write_trailer(o);
    if (r >= 0 && o->pb->error < 0) r = o->pb->error;
    if (r < 0) {
        *why = "cannot end the file: " + avErrorText(r);
        return false;
    }
    if (!out.close(why)) return false;
    partsDone = parts;
    report(0);
    return true;
}
