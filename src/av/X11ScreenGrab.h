// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parts of the X11 desktop (the root window, in device pixels) read through
// a display connection of our own: into a shared-memory segment kept from
// grab to grab (MIT-SHM), so the server writes the pixels straight into our
// memory; with a plain GetImage where the server has no shared memory for
// this client (a remote display, the extension turned off, no segment to
// be had). Used from one thread at a time.

#include <QRect>

#include <memory>

#include <opencv2/core.hpp>

class X11ScreenGrab {
public:
    // On the display the application shows on (else DISPLAY's); nullptr
    // where it cannot be opened or its pixels are not 32-bit B, G, R in
    // memory (the depth-24 TrueColor of X servers today).
    static std::unique_ptr<X11ScreenGrab> open();
    ~X11ScreenGrab();
    X11ScreenGrab(const X11ScreenGrab&) = delete;
    X11ScreenGrab& operator=(const X11ScreenGrab&) = delete;

    // The pixels of `rootRect` into `to` (BGRA of the rectangle's size; alpha
    // 255); false when the server gave none. The part outside the root
    // window is left as it is.
    bool grab(const QRect& rootRect, cv::Mat to);
    // Whether grabs go through shared memory (false after a failed attach).
    bool sharedMemory() const;

    struct Impl;

private:
    explicit X11ScreenGrab(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};
