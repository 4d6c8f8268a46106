// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a camera is classified, and how cameras are reached.

#include <cstdint>

enum DeviceType : int64_t {
    DeviceType_Supported = 0,    // a camera of the supported-model table, reachable over USB
    DeviceType_AppleCamera = 1,  // a built-in "FaceTime" camera, or an unreachable phone camera
    DeviceType_Other = 2,        // any other camera
};

enum ConnectionType : int64_t {
    ConnectionType_None = -1,
    ConnectionType_USB = 0,
    ConnectionType_WiFiAP = 1,
    ConnectionType_WiFiSTA = 2,
};
