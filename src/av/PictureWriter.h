// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picture files: a BGRA picture (CV_8UC4) written as JPEG, BMP, PNG or TIFF
// with the encoder parameters the caller chooses. Each mode keeps its own
// table from settings to parameters and passes the result here.

#include <QString>

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

enum class PictureFormat { Jpeg, Bmp, Png, Tiff };

struct PictureEncoding {
    PictureFormat format = PictureFormat::Jpeg;
    // JPEG quality 0..100; none: 95.
    std::optional<int> jpegQuality;
    // PNG compression level 0..9; none: 1, the fastest.
    std::optional<int> pngCompression;
    // TIFF Compression tag value: 1 none; 5 LZW, also when none is given.
    std::optional<int> tiffCompression;
    // When set, the picture first goes through a JPEG of this quality (0..100)
    // and the decoded result is what the file holds.
    std::optional<int> viaJpegQuality;
    // BMP, PNG and TIFF keep the alpha channel; otherwise three colour channels.
    bool keepAlpha = false;
    // JPEG with the colour at every pixel (4:4:4) instead of one colour
    // sample for four pixels (4:2:0): drawings keep the colour of thin lines.
    bool jpegFullChroma = false;

    static PictureEncoding jpeg(int quality) {
        PictureEncoding e;
        e.jpegQuality = quality;
        return e;
    }
    static PictureEncoding jpegFullColour(int quality) {
        PictureEncoding e = jpeg(quality);
        e.jpegFullChroma = true;
        return e;
    }
};

// A quality given as a fraction (1.0 best) on the 0..100 scale of the codecs.
int jpegQualityFromFraction(double fraction);

// The encoded file bytes; empty when the picture cannot be encoded.
std::vector<unsigned char> encodePicture(const cv::Mat& bgra, const PictureEncoding& encoding,
                                         QString* error = nullptr);

// Writes the picture to `path`, replacing what the path holds (callers make
// their paths with OutputFileName, which never hands out a taken one).
// False, with the reason in *error, when nothing complete was written; a
// partial file is removed.
bool writePicture(const cv::Mat& bgra, const QString& path, const PictureEncoding& encoding,
                  QString* error = nullptr);
