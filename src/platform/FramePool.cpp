#include "platform/FramePool.h"

bool isSoleOwner(const cv::Mat& m) {
    // A Mat over memory it does not own (wrapped user data) has no count.
    if (!m.u) return false;
    return __atomic_load_n(&m.u->refcount, __ATOMIC_ACQUIRE) == 1;
}

cv::Mat FramePool::take(cv::Size size, int type) {
    {
        std::lock_guard l(mutex_);
        for (size_t i = 0; i < free_.size(); ++i) {
            cv::Mat& m = free_[i];
            if (m.size() != size || m.type() != type || !isSoleOwner(m)) continue;
            cv::Mat out = std::move(m);
            free_.erase(free_.begin() + long(i));
            return out;
        }
    }
    cv::Mat fresh;
    try {
        fresh.create(size, type);
    } catch (const cv::Exception&) {
        return {};
    }
    return fresh;
}

void FramePool::give(cv::Mat&& m) {
    if (m.empty() || !m.isContinuous() || !isSoleOwner(m)) {
        m.release();
        return;
    }
    std::lock_guard l(mutex_);
    // A buffer of another size than the ones in use makes room.
    for (auto it = free_.begin(); it != free_.end();)
        it = it->size() != m.size() ? free_.erase(it) : it + 1;
    if (free_.size() < keep_) free_.push_back(std::move(m));
    m.release();
}

void FramePool::clear() {
    std::lock_guard l(mutex_);
    free_.clear();
}

size_t FramePool::kept() const {
    std::lock_guard l(mutex_);
    return free_.size();
}
