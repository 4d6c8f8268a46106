// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movie writer's last stage: the file on disk. It muxes the encoders'
// packets into a fragmented QuickTime movie or MPEG-4 file (a fragment per
// key frame and at least one a second, each written out once complete),
// flushes what was written to the disk once a second, and holds the file's
// exclusive lock from its creation to the writer's end.
//
// Writer's thread only, after the creating thread handed it over.

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

#include "av/AssetWriter.h"  // AssetFileType

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVRational;

class MovieFile {
public:
    // `lockFd`: the file as created, with its lock taken; the movie file
    // closes it when it lets go of the lock.
    MovieFile(QString path, AssetFileType type, int lockFd);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    const QString& path() const { return path_; }

    // The muxer, before any stream is added.
    bool prepare(QString* why);
    // Whether encoders must put their headers out of band.
    bool wantsGlobalHeader() const;
    // A stream for an opened encoder's packets; its index.
    int addStream(const AVCodecContext* encoder);
    // Opens the file for writing and writes its header.
    bool open(QString* why);
    // A packet in its encoder's time base, for the stream it was added as.
    bool write(AVPacket* packet, int stream, QString* why);
    // Ends the file: the trailer, the close, and its data on the disk. A
    // failed writer ends its file too (its complete fragments play).
    bool end(QString* why);
    // Ends the file as it is, without checks (a cancelled writer).
    void abandon();
    // Frees the muxer; the file stays as it was left.
    void release();
    // Lets go of the file's lock (the handle closes with it).
    void releaseLock();

    // Whether a writer of any process holds the lock of the movie at `path`.
    static bool isBeingWritten(const QString& path);
    // Whether a movie file holds any picture or sound a player can read.
    static bool holdsMediaData(const QString& path);

private:
    void syncToDisk();

    QString path_;
    AssetFileType type_;
    AVFormatContext* fmt_ = nullptr;
    std::vector<AVRational> encoderTimeBases_;
    bool fileOpen_ = false;
    // Held open from the file's creation to the writer's end; also the handle
    // the disk syncs go through.
    int lockFd_ = -1;
    int64_t syncedBytes_ = 0;
    std::chrono::steady_clock::time_point lastSync_;
};
