// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame size a view or pane takes for its chosen format: the format's
// own, or a size the camera keeps sending in its place (it does not take the
// format, or changed its size on its own), which is shown as it comes until
// the format's own size comes again or a format is chosen. Safe from any
// thread: the render queue asks, the main thread or the road's report sets.

#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "devices/MyVideoFormat2.h"

class ShownSize {
public:
    // The size frames are measured against; a frame of the format's own
    // size is always taken, and ends a size shown as it came.
    cv::Size accepted(const std::shared_ptr<MyVideoFormat2>& format, cv::Size frame = {}) {
        if (!format) return {};
        const cv::Size own(format->width, format->height);
        std::lock_guard l(mutex_);
        // Only for the choice it was made for: any new choice or start measures again.
        if (format_ != format) return own;
        if (frame == own) {
            format_.reset();
            return own;
        }
        return size_;
    }
    void showAsDelivered(const std::shared_ptr<MyVideoFormat2>& format, cv::Size delivered) {
        std::lock_guard l(mutex_);
        format_ = format;
        size_ = delivered;
    }
    void forget() {
        std::lock_guard l(mutex_);
        format_.reset();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<MyVideoFormat2> format_;
    cv::Size size_;
};
