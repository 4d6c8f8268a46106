// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the capture layer turns pictures of a V4L2 pixel format into BGRA
// (decodeFrameToBGRA); a camera's mode of any other format shows nothing.

#include <cstdint>

bool canDecodeToBGRA(uint32_t v4l2PixelFormat);
