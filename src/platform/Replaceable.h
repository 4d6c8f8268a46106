// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One process-wide service that tests replace: the desktop's own until
// someone installs another, and the desktop's again after a reset.

#include <memory>
#include <mutex>

template <class Service, class Default>
class Replaceable {
public:
    std::shared_ptr<Service> get() {
        std::lock_guard l(mutex_);
        if (!service_) service_ = std::make_shared<Default>();
        return service_;
    }
    void set(std::shared_ptr<Service> service) {  // nullptr restores the default
        std::lock_guard l(mutex_);
        service_ = std::move(service);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Service> service_;
};
