// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/CameraQueue.h"

#include <array>

#include "control/R5NCOM.h"
#include "platform/Dispatch.h"

CameraQueue& CameraQueue::of(int picture) {
    // Kept to the end of the process: a task may still run while the
    // program's own statics go away, and the queues' threads are only idle then.
    static const std::array<CameraQueue*, 5> queues = [] {
        std::array<CameraQueue*, 5> q{};
        q[0] = new CameraQueue("CameraQueue_LiveView");
        for (int n = 1; n <= 4; ++n) q[size_t(n)] = new CameraQueue("CameraQueue_SS" + std::to_string(n));
        return q;
    }();
    return *queues[size_t(picture < 0 ? 0 : picture > 4 ? 4 : picture)];
}

CameraQueue::CameraQueue(std::string label) : label_(std::move(label)), queue_(std::make_shared<SerialQueue>(label_)) {}

void CameraQueue::send(std::function<void()> work) {
    enqueue(false, nullptr, [work = std::move(work)] {
        work();
        return std::function<void()>();
    });
}

void CameraQueue::ask(QObject* context, std::function<std::function<void()>()> work) {
    enqueue(context != nullptr, context, std::move(work));
}

void CameraQueue::enqueue(bool hasContext, QPointer<QObject> context, std::function<std::function<void()>()> work) {
    const uint64_t number = generation_.load();
    // Held until the task and what it hands to the main thread are done with.
    ++busy_;
    std::shared_ptr<void> busy(nullptr, [this](void*) { --busy_; });
    queue_->async([this, number, hasContext, context = std::move(context), work = std::move(work), busy]() mutable {
        WorkerThread worker;
        std::function<void()> then;
        if (isCurrent(number)) {
            R5NWaitScope scope([this, number] { return !isCurrent(number); });
            then = work();
        }
        if (then && isCurrent(number)) {
            runOnMainThread(
                [this, number, hasContext, context, then = std::move(then), busy] {
                    if (isCurrent(number) && (!hasContext || context)) then();
                },
                false);
        }
        busy.reset();
    });
}

void CameraQueue::callOff() { ++generation_; }

bool CameraQueue::isCurrent(uint64_t generation) const { return generation_.load() == generation && !isShuttingDown(); }

bool CameraQueue::isIdle() const { return busy_.load() == 0; }

void LatestValueSender::submit(const std::shared_ptr<LatestValueSender>& sender, int value) {
    {
        std::lock_guard l(sender->mutex_);
        sender->pending_ = value;
        if (sender->running_) return;
        sender->running_ = true;
    }
    // A send that a call-off skipped leaves the next value free to start one.
    std::shared_ptr<void> skipped(nullptr, [sender](void*) {
        std::lock_guard l(sender->mutex_);
        if (!sender->sending_) sender->running_ = false;
    });
    // After the commands queued before it.
    CameraQueue::of(sender->picture_).send([sender, skipped] {
        {
            std::lock_guard l(sender->mutex_);
            sender->sending_ = true;
        }
        for (;;) {
            int v = 0;
            {
                std::lock_guard l(sender->mutex_);
                if (!sender->pending_) {
                    sender->running_ = sender->sending_ = false;
                    return;
                }
                v = *sender->pending_;
                sender->pending_.reset();
            }
            if (sender->send_) sender->send_(v);
        }
    });
}

bool LatestValueSender::isRunning() const {
    std::lock_guard l(mutex_);
    return running_;
}
