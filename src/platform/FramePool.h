#pragma once
// Frame buffers that are used again instead of being allocated per frame.
// A frame-sized allocation per frame costs the kernel's page faults and
// zeroing every time, and freed frame buffers scattered over the worker
// threads' heaps make the process grow; a pool keeps a few and hands them out
// again once nobody else holds them.

#include <cstddef>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

// True when `m` owns its pixels and no other cv::Mat shares them, so they
// can be written without anyone seeing it. The count is read atomically: the
// other holders drop their references on their own threads.
bool isSoleOwner(const cv::Mat& m);

class FramePool {
public:
    explicit FramePool(size_t keep = 2) : keep_(keep) {}

    // A buffer of that size and type that no one else holds: a kept one when
    // one fits, else a new one. Its pixels are whatever was there before.
    cv::Mat take(cv::Size size, int type);
    // Gives a buffer back; it is kept only while the caller was its last holder
    // and the pool has room, else simply released.
    void give(cv::Mat&& m);
    void clear();
    size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::vector<cv::Mat> free_;
    size_t keep_;
};
