// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frame buffers that are used again instead of being allocated per frame.
// A frame-sized allocation per frame costs the kernel's page faults and
// zeroing every time, and freed frame buffers scattered over the worker
// threads' heaps make the process grow; a pool keeps a few and hands them out
// again once nobody holds them.
//
// A buffer comes back to its pool by itself: when the last cv::Mat over it
// lets go, on whichever thread that is, it is put back under the pool's lock.
// That lock is what orders the last holder's reads before the next taker's
// writes; reading the shared count instead would not say when the other
// holders' reads ended.

#include <cstddef>
#include <memory>

#include <opencv2/core.hpp>

class FramePool {
public:
    explicit FramePool(size_t keep = 2);
    // The kept buffers are freed; those still held are freed when let go.
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    // The moved-from pool is a new empty one; a pool assigned over lets go of its own.
    FramePool(FramePool&& other);
    FramePool& operator=(FramePool&& other);

    // A continuous buffer of that size and type that no one else holds: a
    // kept one when one fits, else a new one (empty when memory runs out).
    // Its pixels are whatever was there before.
    cv::Mat take(cv::Size size, int type);
    // Lets go of a buffer: it comes back once no one else holds it.
    void give(cv::Mat&& m) { m.release(); }
    // Frees the kept buffers.
    void clear();
    // Buffers kept for the next take.
    size_t kept() const;
    // Buffers of this pool that someone holds now.
    size_t inUse() const;
    // Whether `m` lies in a buffer some pool handed out. Such a buffer is
    // never written while anyone holds it, so a holder may keep a reference
    // where it would otherwise need a copy of its own.
    static bool isPooled(const cv::Mat& m);

    struct Store;

private:
    void close();
    size_t keep_;
    std::shared_ptr<Store> store_;
};
