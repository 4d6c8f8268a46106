// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stop-motion frame store: one JPEG file per frame in the stop-motion
// folder, named "%08ld.jpg" by the frame's 0-based place in the film. After
// every completed edit the files, in list order, are 00000000.jpg up to the
// number of frames minus one; the order lives in the names alone.
//
// No move in the folder replaces a file: a new picture waits under a name
// outside the numbering until the renumbering has made room for it, and a
// move that cannot be made leaves the frame's record on the file it has.
// The list is changed on the main thread only.

#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

// One stop-motion frame of the frame list.
class StopMotionThumbObj {
public:
    QString stringOfFile;  // full path
    QString strFilename;   // the file name, normally "%08ld.jpg" of its place
    bool isSelected = false;
};

enum StopMotionResortOrder : int {
    StopMotionResortOrder_Ascending = 1,   // after a removal
    StopMotionResortOrder_Descending = 2,  // after an insertion
};

namespace StopMotionFrameStore {

using FrameList = std::vector<std::shared_ptr<StopMotionThumbObj>>;

// "%08ld.jpg" of the place.
QString frameFileName(long long index);

// The frames found directly in the folder (names containing ".jpg", in plain
// text order), renumbered 0 .. n - 1 so that a gap left by a crash cannot
// make a later capture overwrite a frame; the last one selected. *lastSize:
// the picture size of the last frame whose size reads (0 x 0 for none).
FrameList load(const QString& folder, QSize* lastSize = nullptr);

// The first selected frame's place, or -1.
long long firstSelected(const FrameList& frames);
void selectOnly(FrameList& frames, long long index);

// Renames the frames from `start` on to their places' names: upwards after a
// removal at `start`, downwards from the end after an insertion at `start`.
void resort(const QString& folder, FrameList& frames, size_t start, StopMotionResortOrder order);

// A fresh name in the folder, outside the numbering, for a new picture or a
// copy; it contains ".jpg" so that a picture left there by a crash is found
// as a frame at the next load.
QString pendingFramePath(const QString& folder);

// The picture at `pendingPath` becomes a new frame at `at` (selected alone),
// the frames from there on moving up one number. False when it could not
// take its place; the list then holds it under its pending name.
bool insertFrame(const QString& folder, FrameList& frames, size_t at, const QString& pendingPath);
// The picture at `pendingPath` takes over the frame at `at`: same place and
// number, the old picture gone, the frame selected alone. False, with the old
// picture kept and the pending file removed, when it could not.
bool replaceFrame(const QString& folder, FrameList& frames, size_t at, const QString& pendingPath);
// Removes the frame at `at` (its file deleted), renumbers the frames behind
// it and selects the frame now at `at`, or the new last one. The new
// selection's place, or -1 when no frame remains.
long long deleteFrame(const QString& folder, FrameList& frames, size_t at);
// A copy of the frame at `at` becomes the frame behind it, selected.
bool duplicateFrame(const QString& folder, FrameList& frames, size_t at);
// Deletes every frame's file and empties the list; other files stay.
void clearAll(FrameList& frames);
// Moves the whole folder to "<parent>/StopMotion_<yyyyMMdd_HHmmss>" (never
// onto an existing folder) and makes an empty folder again. The archive's
// path, or empty when nothing was moved.
QString archiveFolder(const QString& folder, const QString& sharedPublic);

// The camera format for the panel: the first whose size equals the stored
// frames' (matched: the frames stay), else the widest not wider than 1920
// (the first of equal widths; index 0 when none qualifies).
struct FormatChoice {
    long long index = 0;
    bool matched = false;
};
FormatChoice chooseFormat(const std::vector<QSize>& formats, QSize frameSize, bool framesExist);

// A captured picture brought to the preview's geometry: the digital zoom's
// centre crop, then the rotation or flip. BGR or BGRA in, the same out.
cv::Mat prepareCapturedFrame(const cv::Mat& picture, float zoom, long long rotateIndex);

// Moves a file unless the target exists. False when it exists or the move failed.
bool moveWithoutReplacing(const QString& from, const QString& to);

}  // namespace StopMotionFrameStore
