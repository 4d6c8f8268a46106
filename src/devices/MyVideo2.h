// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One camera found by the USB search, or one row of the supported-model table.
// Filled by its creator before it is published in a list; read-only after.

#include <QString>
#include <cstdint>
#include <memory>

class CaptureDevice;

class MyVideo2 {
public:
    QString strLocalizedName_Video;
    QString strModelID_Video_Dec;
    QString strModelID_Video_Hex;
    int64_t lVID = 0;
    int64_t lPID = 0;
    int32_t nDefaultResolutionWidth = 0;
    int32_t nDefaultResolutionHeight = 0;
    QString strEU_Class;
    bool isSupportEU_SerialNum = false;
    bool isSupportEU_FWVer = false;
    bool isSupportEU_Lamp = false;
    bool isSupportEU_OneButtonAF = false;
    bool isSupportEU_Freeze = false;
    bool isSupportEU_Rotate = false;
    bool isInclude_Audio = false;
    QString strLocalizedName_Audio;
    QString strModelID_Audio_Hex;
    int64_t indexOfDetectAudioDevices = 0;
    int64_t nDeviceType = 0;
    QString strUniqueID;
    std::shared_ptr<CaptureDevice> device;
    QString strDisplayLocalizedName;
};
