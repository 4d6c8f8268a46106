// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/MovieFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "av/AVErrorText.h"

namespace {

// What a crash can cost: the movie is cut into fragments at every key frame
// and at least this often, each on disk once complete.
constexpr int64_t kMaxFragmentMicroseconds = 1000000;
// How often what was written is also flushed from the system's cache to the
// disk, so that a power cut costs no more than a crash.
constexpr std::chrono::seconds kDiskSyncInterval{1};

}  // namespace

// A negative lockFd stands for no lock: syncToDisk(), end() and releaseLock() then skip their work
// on the handle.
MovieFile::MovieFile(QString path, AssetFileType type, int lockFd)
    : path_(std::move(path)), type_(type), lockFd_(lockFd) {}

// The muxer lets go of the file before the lock does, so isBeingWritten() answers true until the
// file is closed.
MovieFile::~MovieFile() {
    release();
    releaseLock();
}

bool MovieFile::prepare(QString* why) {
    const char* format = type_ == AssetFileType::QuickTimeMovie ? "mov" : "mp4";
    const int r = avformat_alloc_output_context2(&fmt_, nullptr, format, nullptr);
    if (r < 0 || !fmt_) {
        *why = "no muxer: " + avErrorText(r);
        return false;
    }
    return true;
}

bool MovieFile::wantsGlobalHeader() const { return fmt_ && (fmt_->oformat->flags & AVFMT_GLOBALHEADER); }

// The returned index also finds the stream's entry in encoderTimeBases_, so both lists must grow
// together and in the same order.
int MovieFile::addStream(const AVCodecContext* encoder) {
    AVStream* st = avformat_new_stream(fmt_, nullptr);
    avcodec_parameters_from_context(st->codecpar, encoder);
    // This is only a request: avformat_write_header() may choose another time base for the stream,
    // hence the separate copy of the encoder's own.
    st->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->sample_aspect_ratio = encoder->sample_aspect_ratio;
        st->avg_frame_rate = encoder->framerate;
    }
    encoderTimeBases_.push_back(encoder->time_base);
    return st->index;
}

bool MovieFile::open(QString* why) {
    // Opening for writing empties the file but keeps the same inode, so the lock held through
    // lockFd_ still covers it.
    int r = avio_open(&fmt_->pb, QFile::encodeName(path_).constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        *why = "cannot open the file: " + avErrorText(r);
        return false;
    }
    // Set before the header is written, so that release() closes the file even when the header
    // fails.
    fileOpen_ = true;
    AVDictionary* mux = nullptr;
    // With empty_moov the header describes the tracks without any samples, so the file can be read
    // without a trailer.
    av_dict_set(&mux, "movflags",
                type_ == AssetFileType::MPEG4 ? "frag_keyframe+empty_moov+default_base_moof"
                                              : "frag_keyframe+empty_moov",
                0);
    av_dict_set_int(&mux, "frag_duration", kMaxFragmentMicroseconds, 0);
    // The time of the recording, in the movie and track headers; the regular
    // movie made of this one keeps it.
    av_dict_set(&fmt_->metadata, "creation_time", "now", 0);
    av_dict_set(&mux, "flush_packets", "1", 0);
    r = avformat_write_header(fmt_, &mux);
    // The muxer leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&mux);
    if (r < 0) {
        *why = "cannot write the file header: " + avErrorText(r);
        return false;
    }
    return true;
}

bool MovieFile::write(AVPacket* pkt, int stream, QString* why) {
    pkt->stream_index = stream;
    // With an encoder base of 1/30 and a stream base of 1/15360, a time of 2 becomes 1024.
    av_packet_rescale_ts(pkt, encoderTimeBases_[size_t(stream)], fmt_->streams[stream]->time_base);
    // This call does not reorder packets between streams, and the packet stays the caller's to
    // free.
    const int r = av_write_frame(fmt_, pkt);
    if (r < 0) {
        *why = "cannot write to the file: " + avErrorText(r);
        return false;
    }
    syncToDisk();
    return true;
}

void MovieFile::syncToDisk() {
    if (lockFd_ < 0 || !fmt_ || !fmt_->pb) return;
    const int64_t written = avio_tell(fmt_->pb);
    const auto now = std::chrono::steady_clock::now();
    // Skips the flush when nothing was added since the last one or less than a second has passed,
    // as fdatasync() can block the writer.
    if (written <= syncedBytes_ || now - lastSync_ < kDiskSyncInterval) return;
    // Any handle of the file flushes all of its data.
    ::fdatasync(lockFd_);
    syncedBytes_ = written;
    lastSync_ = now;
}

// Without an open file this succeeds at once, so a second call does nothing.
bool MovieFile::end(QString* why) {
    if (!fmt_ || !fileOpen_) return true;
    bool ok = true;
    const int r = av_write_trailer(fmt_);
    if (r < 0) {
        *why = "cannot end the file: " + avErrorText(r);
        ok = false;
    }
    // The file is closed even after a failed trailer, whose reason is then kept over that of the
    // close.
    if (avio_closep(&fmt_->pb) < 0 && ok) {
        *why = "cannot close the file";
        ok = false;
    }
    fileOpen_ = false;
    if (lockFd_ >= 0) ::fdatasync(lockFd_);
    return ok;
}

void MovieFile::abandon() {
    if (!fmt_ || !fileOpen_) return;
    av_write_trailer(fmt_);
    avio_closep(&fmt_->pb);
    fileOpen_ = false;
}

// Writes no trailer. The file is closed first because avformat_free_context() does not close it.
void MovieFile::release() {
    if (!fmt_) return;
    if (fileOpen_) avio_closep(&fmt_->pb);
    avformat_free_context(fmt_);
    fmt_ = nullptr;
    fileOpen_ = false;
}

void MovieFile::releaseLock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

// A shared lock fails only against an exclusive one, so several askers do not mistake each other
// for a writer. A file that cannot be opened counts as not being written.
bool MovieFile::isBeingWritten(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

// Reads packets without decoding them and stops at the first video or audio packet that has bytes.
bool MovieFile::holdsMediaData(const QString& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return false;
    bool found = false;
    if (avformat_find_stream_info(in, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        while (!found && av_read_frame(in, pkt) >= 0) {
            const AVMediaType kind = in->streams[pkt->stream_index]->codecpar->codec_type;
            found = pkt->size > 0 && (kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&in);
    return found;
}
