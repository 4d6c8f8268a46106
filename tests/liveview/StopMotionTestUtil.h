// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stop-motion frames told apart by their colour: flat pictures in colours far
// enough apart that JPEG keeps them apart.

#include <QDir>
#include <QString>

#include <string>

#include "liveview/StopMotionFrameStore.h"
#include "support/PictureFiles.h"

inline const cv::Scalar kFrameColours[] = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0}, {0, 255, 255},
                                           {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {255, 255, 255}};
inline constexpr char kFrameLetters[] = "ABCDEFGH";

// The letter of a picture file's colour at its centre ('?' for none).
inline char colourOf(const QString& path) {
    const cv::Mat m = readPictureFile(path);
    if (m.empty()) return '?';
    const cv::Vec3b p = m.at<cv::Vec3b>(m.rows / 2, m.cols / 2);
    for (int i = 0; i < 8; ++i) {
        const cv::Scalar& c = kFrameColours[i];
        if (std::abs(p[0] - c[0]) < 60 && std::abs(p[1] - c[1]) < 60 && std::abs(p[2] - c[2]) < 60)
            return kFrameLetters[i];
    }
    return '?';
}

inline void writeColour(const QString& path, char letter, cv::Size size = {16, 12}) {
    writePictureFile(path, cv::Mat(size, CV_8UC3, kFrameColours[letter - 'A']));
}

// Frames 00000000.jpg ... in the given colours.
inline void writeFrames(const QString& folder, const std::string& colours, cv::Size size = {16, 12}) {
    for (size_t i = 0; i < colours.size(); ++i)
        writeColour(folder + "/" + StopMotionFrameStore::frameFileName(long(i)), colours[i], size);
}

// The film as the folder holds it: the colours of 00000000.jpg, 00000001.jpg ...,
// then "+" and the first name with ".jpg" in it that breaks the numbering.
inline std::string filmOnDisk(const QString& folder) {
    std::string film;
    const QStringList all = QDir(folder).entryList({"*.jpg*"}, QDir::Files, QDir::Name);
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] != StopMotionFrameStore::frameFileName(i)) return film + "+" + all[i].toStdString();
        film += colourOf(folder + "/" + all[i]);
    }
    return film;
}
