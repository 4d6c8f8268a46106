// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The queue on which the commands of one picture's camera wait for the
// camera's replies (picture 0 the live view, 1 to 4 the split-screen panes),
// so that the main thread never does. Commands run one at a time in the
// order given. callOff() ends the waits of the running command and of those
// still queued: they send nothing more, and what they bring back is dropped.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SerialQueue;

class CameraQueue {
public:
    // The queue of picture 0..4 ("CameraQueue_LiveView", "CameraQueue_SS1" ...).
    static CameraQueue& of(int picture);
    const std::string& label() const { return label_; }

    // Runs `work` on the queue; its waits end once the queue is called off.
    void send(std::function<void()> work);
    // Runs `work` on the queue, then on the main thread what it returns,
    // unless the queue was called off meanwhile or `context` (when given) is gone.
    void ask(QObject* context, std::function<std::function<void()>()> work);

    void callOff();
    // The number the next call-off ends; a task may also look at it itself.
    uint64_t generation() const { return generation_.load(); }
    bool isCurrent(uint64_t generation) const;
    // No task queued or running, nor an answer of one on its way to the main thread.
    bool isIdle() const;

private:
    explicit CameraQueue(std::string label);
    void enqueue(bool hasContext, QPointer<QObject> context, std::function<std::function<void()>()> work);
    std::string label_;
    std::shared_ptr<SerialQueue> queue_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> busy_{0};
};

// Sends the newest value a slider asked for on a picture's camera queue, one
// request at a time, each waiting for its own reply: a fast drag ends with
// the camera at the slider's last value, and values a newer one replaced
// before their turn are never sent. Holds what `send` holds, never the menu.
class LatestValueSender {
public:
    LatestValueSender(int picture, std::function<void(int)> send) : picture_(picture), send_(std::move(send)) {}
    static void submit(const std::shared_ptr<LatestValueSender>& sender, int value);
    bool isRunning() const;

private:
    const int picture_;
    const std::function<void(int)> send_;
    mutable std::mutex mutex_;
    std::optional<int> pending_;
    bool running_ = false;  // a send is queued or runs
    bool sending_ = false;  // it runs
};
