// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/FramePool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Blocks of 4 MB and more (pictures of 1080p and up) start on a huge page and
// ask for huge pages: a 4K picture then costs sixteen page faults instead of
// eight thousand the first time it is written. Smaller ones are aligned as
// OpenCV's own.
constexpr size_t kHugePage = size_t(2) << 20;

void* allocateBlock(size_t size) {
    const bool huge = size >= 2 * kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, huge ? kHugePage : 64, size) != 0) return nullptr;
    if (huge) madvise(block, size & ~(kHugePage - 1), MADV_HUGEPAGE);  // advice only: may be refused
    return block;
}

void freeBlock(void* block) { std::free(block); }

}  // namespace

struct FramePool::Store {
    mutable std::mutex mutex;
    std::vector<std::pair<size_t, void*>> free;  // kept blocks and their sizes in bytes
    size_t keep = 2;
    size_t inUse = 0;
    bool closed = false;

    void freeKept() {
        for (auto& [size, block] : free) freeBlock(block);
        free.clear();
    }
};

namespace {

// OpenCV's "no step given" value of its allocators.
constexpr size_t kAutoStep = 0x7fffffff;

// The pool a take() on this thread allocates for; none outside a take().
thread_local const std::shared_ptr<FramePool::Store>* tCurrentStore = nullptr;

// Allocates as OpenCV's own allocator does, but a buffer made for a pool
// carries its pool and goes back to it when its count falls to zero.
class PoolAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != kAutoStep) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= size_t(sizes[i]);
        }
        std::shared_ptr<FramePool::Store> store;
        if (!data0 && tCurrentStore) store = *tCurrentStore;
        void* data = data0;
        if (!data && store) {
            std::lock_guard l(store->mutex);
            for (auto it = store->free.begin(); it != store->free.end(); ++it)
                if (it->first == total) {
                    data = it->second;
                    store->free.erase(it);
                    break;
                }
        }
        if (!data) data = allocateBlock(total);
        if (!data) CV_Error(cv::Error::StsNoMem, "no memory for a frame buffer");
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = static_cast<uchar*>(data);
        u->size = total;
        if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
        if (store) {
            std::lock_guard l(store->mutex);
            ++store->inUse;
            u->userdata = new std::shared_ptr<FramePool::Store>(std::move(store));
        }
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (!u) return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        auto* owner = static_cast<std::shared_ptr<FramePool::Store>*>(u->userdata);
        u->userdata = nullptr;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            void* block = u->origdata;
            if (owner) {
                FramePool::Store& s = **owner;
                std::lock_guard l(s.mutex);
                --s.inUse;
                if (!s.closed) {
                    // A buffer of another size than the ones in use makes room.
                    std::erase_if(s.free, [&](const auto& kept) {
                        if (kept.first == u->size) return false;
                        freeBlock(kept.second);
                        return true;
                    });
                    if (s.free.size() < s.keep) {
                        s.free.emplace_back(u->size, block);
                        block = nullptr;
                    }
                }
            }
            if (block) freeBlock(block);
            u->origdata = nullptr;
        }
        delete owner;
        delete u;
    }
};

// Never destroyed: a buffer may outlive every pool, and static destruction order.
PoolAllocator& poolAllocator() {
    static auto* allocator = new PoolAllocator;
    return *allocator;
}

}  // namespace

namespace {
std::shared_ptr<FramePool::Store> newStore(size_t keep) {
    auto s = std::make_shared<FramePool::Store>();
    s->keep = keep;
    return s;
}
}  // namespace

FramePool::FramePool(size_t keep) : keep_(keep), store_(newStore(keep)) {}

FramePool::~FramePool() { close(); }

FramePool::FramePool(FramePool&& other) : keep_(other.keep_), store_(std::exchange(other.store_, newStore(other.keep_))) {}

FramePool& FramePool::operator=(FramePool&& other) {
    if (this != &other) {
        close();
        keep_ = other.keep_;
        store_ = std::exchange(other.store_, newStore(other.keep_));
    }
    return *this;
}

void FramePool::close() {
    if (!store_) return;
    std::lock_guard l(store_->mutex);
    store_->closed = true;
    store_->freeKept();
}

cv::Mat FramePool::take(cv::Size size, int type) {
    cv::Mat m;
    m.allocator = &poolAllocator();
    tCurrentStore = &store_;
    try {
        m.create(size, type);
    } catch (const cv::Exception&) {
        m = cv::Mat();
    }
    tCurrentStore = nullptr;
    // Later re-allocations of this header are ordinary ones.
    m.allocator = nullptr;
    return m;
}

void FramePool::clear() {
    if (!store_) return;
    std::lock_guard l(store_->mutex);
    store_->freeKept();
}

size_t FramePool::kept() const {
    if (!store_) return 0;
    std::lock_guard l(store_->mutex);
    return store_->free.size();
}

size_t FramePool::inUse() const {
    if (!store_) return 0;
    std::lock_guard l(store_->mutex);
    return store_->inUse;
}

bool FramePool::isPooled(const cv::Mat& m) {
    return m.u && m.u->currAllocator == &poolAllocator() && m.u->userdata != nullptr;
}
