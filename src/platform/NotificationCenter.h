// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Observers by name and owner; delivery is synchronous on the posting thread.
// An observer removed while a post is being delivered is not called again.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Notification {
    std::string name;
    std::string object;  // the few posts that carry one use a short text ("1"/"0", a path)
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    void addObserver(const void* owner, const std::string& name, Handler handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    // Registering again for a name replaces the owner's earlier registration.
    void replaceObserver(const void* owner, const std::string& name, Handler handler);
    void post(const std::string& name, const std::string& object = {});
    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        const void* owner;
        std::string name;
        Handler handler;
        std::atomic<bool> alive{true};
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// A controller's observers as a table of member functions, one row per name
// in `names`; a row sets the handler that takes the notification or the one
// that does not. Registering again replaces the earlier registrations.
template <class T>
struct MemberObserver {
    void (T::*plain)() = nullptr;
    void (T::*withNote)(const Notification&) = nullptr;
};

template <class T, size_t N>
void replaceObservers(NotificationCenter& nc, T* self, const std::vector<std::string>& names,
                      const MemberObserver<T> (&rows)[N]) {
    for (size_t i = 0; i < names.size() && i < N; ++i) {
        const MemberObserver<T> r = rows[i];
        if (r.plain)
            nc.replaceObserver(self, names[i], [self, f = r.plain](const Notification&) { (self->*f)(); });
        else
            nc.replaceObserver(self, names[i], [self, f = r.withNote](const Notification& n) { (self->*f)(n); });
    }
}
