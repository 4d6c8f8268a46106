// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full disk, as the process meets it: while a FullDisk lives no file of the
// process grows past `bytes`; a write past it fails (EFBIG) instead of the
// signal ending the process.

#include <csignal>

#include <sys/resource.h>

struct FullDisk {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
