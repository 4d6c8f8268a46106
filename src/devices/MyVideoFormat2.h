// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One capture format of a camera (USB or network).

#include <QString>
#include <cstdint>
#include <memory>

#include "av/MediaTime.h"

struct CaptureDeviceFormat;

class MyVideoFormat2 {
public:
    QString strFormatDescription;  // null for network formats
    int32_t width = 0;
    int32_t height = 0;
    uint32_t codeType = 0;  // four-character code, most significant byte first; 0 for network formats
    MediaTime maxFrameDuration;
    MediaTime minFrameDuration;
    QString strDisplayDescription;  // "%d x %d"
    std::shared_ptr<const CaptureDeviceFormat> format;  // null for network formats
    int32_t nCGIValue = 0;  // resolution code of the HTTP command protocol
    bool isSupportCGIFormat = false;
};
