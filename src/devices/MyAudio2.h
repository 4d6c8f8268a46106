// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One microphone.

#include <QString>
#include <memory>

class CaptureDevice;

class MyAudio2 {
public:
    QString strLocalizedName;
    QString strModelID;  // pairs a camera with its own microphone
    QString strUniqueID;
    std::shared_ptr<CaptureDevice> device;
    bool isSystemBuiltInMic = false;
    bool isBuiltInHeadphone = false;
    QString strDisplayLocalizedName;
};
