// SPDX-License-Identifier: GPL-3.0-or-later
// The key-frame gate of a network stream, packet by packet.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include "stream/KeyFrameGate.h"

TEST(KeyFrameGate, PacketsBeforeTheFirstKeyFrameAreDropped) {
    struct Step {
        int flags;
        bool decoded;
    } const steps[] = {{0, false},
                       {AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT, false},  // a key frame with a second flag
                       {AV_PKT_FLAG_DISCARD, false},
                       {AV_PKT_FLAG_KEY, true},
                       {0, true},
                       {AV_PKT_FLAG_CORRUPT, true}};
    bool gate = false;  // every stream starts with its own closed gate
    KeyFrameGate object;
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(passKeyFrameGate(gate, steps[i].flags), steps[i].decoded) << "packet " << i;
        EXPECT_EQ(object.pass(steps[i].flags), steps[i].decoded) << "packet " << i;
    }
    // The end of the stream closes it: the next stream waits for its key frame again.
    object.close();
    EXPECT_FALSE(object.pass(0));
    EXPECT_TRUE(object.pass(AV_PKT_FLAG_KEY));
}
