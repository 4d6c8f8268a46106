// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The key-frame gate of one stream: video packets are dropped until the
// first one whose flags are the key-frame flag alone (a key frame that also
// carries another flag, such as corrupt or discard, does not open it); from
// then on every video packet passes until the gate is closed again at the
// end of the stream. Used on the stream's read queue only.

class KeyFrameGate {
public:
    // True when the packet goes to the decoder.
    bool pass(int packetFlags);
    void close() { open_ = false; }
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

// The same rule on a flag the caller keeps.
bool passKeyFrameGate(bool& gateOpen, int packetFlags);
