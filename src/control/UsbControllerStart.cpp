// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/UsbControllerStart.h"

#include "control/CameraQueue.h"
#include "control/UVCController.h"

void startUsbController(QObject* context, UsbControllerStart start) {
    auto s = std::make_shared<const UsbControllerStart>(std::move(start));
    CameraQueue::of(s->picture).ask(context, [s, context] {
        // Opening asks the camera nothing; the menus get the controller at once.
        auto uvc = UVCController::initWithDeviceIDString(s->uniqueID, UVCController::Reads::Later);
        return [s, context, uvc] {
            if (s->handOver) s->handOver(uvc);
            if (!uvc) return;
            // Queued in the same main-thread step as the hand-over, so what a
            // menu sends or asks with this controller comes after both.
            CameraQueue& queue = CameraQueue::of(s->picture);
            if (s->commands) queue.ask(context, [s, uvc] { return s->commands(uvc.get()); });
            queue.send([s, uvc] { uvc->_populateAllParams([&] { return !s->inUse || s->inUse(uvc.get()); }); });
        };
    });
}
