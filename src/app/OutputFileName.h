// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of every output file (snapshots, recordings, stop-motion
// movies, whiteboard pages) and the ways a file reaches the output folder.
// A name is the kind's prefix, then the next free four-digit serial or the
// local time "yyyyMMdd_HHmmss", then the extension; the serial is worked out
// afresh from the folder's file names for every file.
//
// No placement ever replaces a file: a new file is created exclusively, a
// finished one is moved in without replacing, written bytes get a name only
// once they are all there, and a taken name moves on to the next serial
// (past 9999 with five digits) or, for a date-time name, to "_2", "_3" and
// so on.

#include <QDateTime>
#include <QString>

#include <functional>

namespace cv { class Mat; }
struct PictureEncoding;
struct RegularMovieOptions;

class OutputFileName {
public:
    // Whether an empty prefix is contained in every file name when the
    // serials are counted (the whiteboard counts none).
    enum class EmptyPrefix { MatchesEveryName, MatchesNoName };

    // folder: where the file goes; prefix: the kind's prefix setting, as
    // stored; namedBy: the kind's naming setting (0 serial, any other value
    // the local time); extension: with its dot (".jpg", ".mov"), may be empty.
    // The serial or the time is taken now.
    OutputFileName(QString folder, QString prefix, long long namedBy, QString extension,
                   EmptyPrefix emptyPrefix = EmptyPrefix::MatchesEveryName,
                   const QDateTime& now = QDateTime::currentDateTime());

    QString folder() const { return folder_; }
    QString stem() const { return candidateStem(0); }  // prefix and serial or time
    QString fileName() const { return stem() + extension_; }
    QString path() const;  // folder "/" file name: the first choice
    // The n-th choice: 0 is path(); then the next serials, or "_2", "_3"...
    QString candidate(int n) const;

    // Creates an empty file at the first free choice, exclusively (O_EXCL),
    // and returns its path, for the caller to write into. Empty on failure,
    // with the reason in *error.
    QString createExclusively(QString* error = nullptr) const;
    // Runs `create` (which must fail on a path that exists) on each choice in
    // turn: a choice taken meanwhile moves on, any other failure ends the
    // search. The path created; empty on failure, with the reason in *error.
    using Create = std::function<bool(const QString& path, QString* error)>;
    QString createAtFirstFreeChoice(const Create& create, QString* error = nullptr) const;
    // Writes `size` bytes as a new file at the first free choice. The bytes go
    // into a file of the folder that has no name yet, which gets one only once
    // it is complete: nothing of a failed write is ever seen there. Returns the
    // path; empty on failure, with the reason in *error.
    QString writeNewFile(const void* data, size_t size, QString* error = nullptr) const;
    // A BGRA picture encoded (platform/PictureWriter) and written as a new
    // file (writeNewFile): a picture that cannot be encoded leaves no file.
    QString writeNewPicture(const cv::Mat& bgra, const PictureEncoding& encoding, QString* error = nullptr) const;
    // Moves a finished file into the folder at the first free choice without
    // ever replacing one; the source is removed only once the file is
    // complete at its new place. Returns the new path; empty on failure (the
    // source is then left where it was), with the reason in *error.
    QString moveInto(const QString& finishedFile, QString* error = nullptr) const;
    // A recording's fragmented movie rewritten as a regular movie
    // (av/RegularMovie.h) beside it, then moved in (moveInto). The
    // fragmented movie is removed only once the regular one is in place; on
    // failure it stays where it is and nothing of the new one is left.
    QString finishMovieInto(const QString& fragmentedMovie, const RegularMovieOptions& options,
                            QString* error = nullptr) const;
    // The name of the regular movie being made from a fragmented one.
    static QString unfinishedMovieName(const QString& fragmentedMovie);

    // ---- the parts of a name
    // The next free serial for the prefix in the folder: one more than the
    // highest serial that a file name carries at the prefix's length from
    // the start, four digits and a full stop; 0 when none counts.
    static int findSerialNumberWithPrefix(const QString& folder, const QString& prefix,
                                          EmptyPrefix emptyPrefix = EmptyPrefix::MatchesEveryName);
    // True exactly for the ten one-character texts "0" to "9".
    static bool compareWithDiginumber(const QString& text);
    // The local time as "yyyyMMdd_HHmmss".
    static QString dateTimeText(const QDateTime& when = QDateTime::currentDateTime());
    // The snapshot format setting's extension: 0 ".jpg", 1 ".bmp", 2 ".png",
    // 3 ".tiff", any other value ".jpg".
    static QString snapshotExtension(const QString& formatSetting);
    // The movie container's extension: 0 ".mov", 1 ".mp4", any other value "".
    static QString movieExtension(long long container);
    // A prefix that cannot lead out of the folder: "/" and ".." become "_".
    static QString safePrefix(const QString& prefix);

    // Moves `from` to `to` unless `to` exists (also across file systems:
    // copied completely first, then the source removed). False when `to`
    // exists or the move failed; the source then stays.
    static bool moveWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);
    // Writes `size` bytes as a new file `to` unless `to` exists: complete
    // or not at all, as writeNewFile does. False when `to` exists or the
    // write failed.
    static bool writeWithoutReplacing(const QString& to, const void* data, size_t size, QString* error = nullptr);
    // The date-time text of the n-th choice of a date-time name: the text,
    // then "_2", "_3"... (also for names built around it, such as page files).
    static QString dateTimeChoice(const QString& dateTime, int n);
    // How many choices a placement tries before it gives up.
    static constexpr int kMaxNameChoices = 100000;

private:
    QString candidateStem(int n) const;

    QString folder_, prefix_, extension_;
    bool bySerial_ = true;
    int serial_ = 0;
    QString time_;
};
