// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Snapshots that the output folder could not take (gone, full or read-only)
// are kept in "Temp", as movies are, under the name they were to have, and
// saved into the output folder at a later start.

#include <QString>

#include "app/OutputFileName.h"

namespace cv { class Mat; }
struct PictureEncoding;

// Writes the picture into `tempFolder` under `wanted`'s file name ("_2",
// "_3"... when taken), complete or not at all. Its path there; empty when
// Temp could not take it either, with the reason in *error.
QString keepSnapshotInTemp(const QString& tempFolder, const OutputFileName& wanted, const cv::Mat& bgra,
                           const PictureEncoding& encoding, QString* error = nullptr);
// What the user is told of a snapshot kept at `keptPath` because `reason`.
QString keptSnapshotText(const QString& keptPath, const QString& reason);

// Each snapshot kept in `tempFolder`, oldest first, goes into `outputFolder`
// under the next snapshot name; one that still cannot stays. The paths saved.
QStringList placeKeptSnapshots(const QString& tempFolder, const QString& outputFolder, const QString& prefix,
                               long long namedBy);
