// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeptSnapshots.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "platform/Localized.h"
#include "av/PictureWriter.h"
#include "platform/SysLog.h"

namespace {
// The snapshot formats' extensions (OutputFileName::snapshotExtension).
const QStringList kSnapshotFiles = {"*.jpg", "*.bmp", "*.png", "*.tiff"};
}  // namespace

// Tries the wanted name in Temp first, then its numbered variants, until a write succeeds. Returns
// an empty path as soon as encoding fails or the folder refuses a file.
QString keepSnapshotInTemp(const QString& tempFolder, const OutputFileName& wanted, const cv::Mat& bgra,
                           const PictureEncoding& encoding, QString* error) {
    // Encoding comes before the folder is touched, so a picture that cannot be encoded creates
    // nothing in Temp.
    const std::vector<unsigned char> bytes = encodePicture(bgra, encoding, error);
    if (bytes.empty()) return {};
    const QString stem = wanted.stem();
    // Cuts the stem off the front of the file name, so "Shot.png" with stem "Shot" leaves ".png",
    // dot included. The number can then go between the two.
    const QString extension = wanted.fileName().mid(stem.size());
    QDir().mkpath(tempFolder);
    for (int n = 0; n < OutputFileName::kMaxNameChoices; ++n) {
        const QString path = QStringLiteral("%1/%2%3").arg(tempFolder, OutputFileName::dateTimeChoice(stem, n), extension);
        const QFileInfo f(path);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // count that name as taken too.
        if (f.exists() || f.isSymLink()) continue;
        if (OutputFileName::writeWithoutReplacing(path, bytes.data(), bytes.size(), error)) return path;
        // If a file is there after the failed write, the name counts as taken and the next number
        // is tried. If nothing is there, another name would not help, so the search stops with the
        // write's error.
        if (!QFileInfo::exists(path)) return {};
    }
    return {};
}

QString keptSnapshotText(const QString& keptPath, const QString& reason) {
    return Localized("Snapshot_KeptInTemp").arg(keptPath) + (reason.isEmpty() ? QString() : "\n" + reason);
}

QStringList placeKeptSnapshots(const QString& tempFolder, const QString& outputFolder, const QString& prefix,
                               long long namedBy) {
    QStringList saved;
    // QDir::Time alone lists the newest first; Reversed makes it oldest first, so the new names
    // are given out in the order of the files' times.
    const QFileInfoList kept = QDir(tempFolder).entryInfoList(kSnapshotFiles, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : kept) {
        // Only the extension survives from the kept file: "A.JPG" passes the filter, which ignores
        // case, and is named anew with ".jpg".
        const OutputFileName name(outputFolder, prefix, namedBy, "." + file.suffix().toLower());
        QString why;
        const QString placed = name.moveInto(file.filePath(), &why);
        if (placed.isEmpty()) {
            SysLogf("<* Snapshot: a snapshot kept of an earlier run stays at %s (%s) *>",
                    file.filePath().toUtf8().constData(), why.toUtf8().constData());
            continue;
        }
        SysLogf("<* Snapshot: a snapshot kept of an earlier run was saved as %s *>", placed.toUtf8().constData());
        saved << placed;
    }
    return saved;
}
