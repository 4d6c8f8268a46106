// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/KeyFrameGate.h"

extern "C" {
#include <libavcodec/packet.h>
}

bool passKeyFrameGate(bool& gateOpen, int packetFlags) {
    // The opening packet itself passes, since the flag is set before it is returned; nothing here
    // closes it.
    if (!gateOpen && packetFlags == AV_PKT_FLAG_KEY) gateOpen = true;
    return gateOpen;
}

bool KeyFrameGate::pass(int packetFlags) { return passKeyFrameGate(open_, packetFlags); }
