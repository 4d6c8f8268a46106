// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated and never deleted, so it can still be used while other static objects are being
    // destroyed.
    static NotificationCenter* center = new NotificationCenter;  // lives for the whole process
    return *center;
}

// Does not look for duplicates: the same owner and name added twice is called twice per post, in
// order of registration.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler) {
    auto e = std::make_shared<Entry>();
    e->owner = owner;
    e->name = name;
    e->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(e));
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->owner != owner) return false;
        // Erasing alone would not reach a post that has already copied this entry; the flag makes
        // it skip the handler.
        e->alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->owner != owner || e->name != name) return false;
        e->alive = false;
        return true;
    });
}

void NotificationCenter::replaceObserver(const void* owner, const std::string& name, Handler handler) {
    removeObserver(owner, name);
    addObserver(owner, name, std::move(handler));
}

// Copies the matching entries under the lock and calls them after releasing it, so handlers may
// add or remove observers or post again without a deadlock. An observer added meanwhile is not
// part of this delivery.
void NotificationCenter::post(const std::string& name, const std::string& object) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_)
            if (e->name == name) targets.push_back(e);
    }
    Notification n{name, object};
    for (auto& e : targets)
        if (e->alive) e->handler(n);
}

// Counts registrations, not owners.
size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const auto& e) { return e->name == name; }));
}
