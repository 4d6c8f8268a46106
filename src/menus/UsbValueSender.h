// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The newest value of one USB control a slider asked for, sent on the
// picture's camera queue (LatestValueSender), so a slow camera holds up
// neither the drag nor the window. Made anew for a new controller.

#include <functional>
#include <memory>

#include "control/CameraQueue.h"
#include "control/UVCController.h"

struct UsbValueSender {
    using Write = std::function<void(UVCController&, int)>;
    std::shared_ptr<UVCController> controller;
    std::shared_ptr<LatestValueSender> sender;

    void submit(const std::shared_ptr<UVCController>& c, int picture, int value, const Write& write) {
        if (!c) return;
        if (controller != c || !sender) {
            controller = c;
            sender = std::make_shared<LatestValueSender>(picture, [c, write](int v) { write(*c, v); });
        }
        LatestValueSender::submit(sender, value);
    }
};
