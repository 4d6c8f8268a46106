// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A camera that delivers one picture from a thread of its own, as a real
// camera does, until the feed goes. A test then waits on the main thread for
// what the frames cause, however slowly that thread runs (a sanitizer build):
// frames fed from the main thread's own wait loop would come only as often as
// that loop turns.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <opencv2/core.hpp>

#include "av/VideoStream.h"

class FrameFeed {
public:
    FrameFeed(std::shared_ptr<VideoStream> stream, cv::Mat picture,
              std::chrono::milliseconds interval = std::chrono::milliseconds(10))
        : thread_([this, stream = std::move(stream), picture = std::move(picture), interval] {
              while (running_) {
                  stream->deliverFrame(picture);
                  std::this_thread::sleep_for(interval);
              }
          }) {}
    ~FrameFeed() {
        running_ = false;
        thread_.join();
    }
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};
