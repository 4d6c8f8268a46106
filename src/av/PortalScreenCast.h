// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen of a Wayland session, which hands no client the pixels of other
// windows: the desktop portal's ScreenCast session gives a running capture
// (its frames a PipeWire stream: the program's window where the portal casts
// windows, else a display), its Screenshot call single stills. The session
// runs only while a user holds its frames, so the desktop shows the screen as
// shared only then. The user's consent in the portal's dialog is the
// screen-recording permission; the portal's restore token is kept in the user
// defaults so the next session is not asked again.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "av/ScreenCapture.h"

// The user-defaults key of the ScreenCast portal's restore token.
inline constexpr const char* kScreenCastRestoreTokenKey = "ScreenCastRestoreToken";

class PortalScreenCast;

class PortalScreenSource : public ScreenSource {
public:
    PortalScreenSource();
    ~PortalScreenSource() override;
    std::vector<ScreenInfo> screens() const override;
    // The newest frame of the portal's stream: a display's fitted to its pixel
    // size, a window's as it comes; empty while no stream delivers.
    cv::Mat grab(uint32_t number) override;
    // One still from the Screenshot portal: the part of the desktop picture
    // that the display covers. Waits for the portal's answer.
    cv::Mat still(uint32_t number) override;
    // The portal is on the session bus (the user is asked at the first hold).
    bool canCapture() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    // The first hold opens the session (the portal's dialog, unless its restore
    // token answers), the last release closes it.
    void holdFrames(std::function<void(ScreenAccess)> answer) override;
    void releaseFrames() override;
    ScreenFrames framesShow() const override;
    // Whether the portal's stream runs.
    bool streaming() const;

    // Whether the session bus has a desktop portal that casts the screen.
    static bool portalAvailable();
    // Frames the stream delivered so far.
    int64_t streamFrames() const;

private:
    std::shared_ptr<PortalScreenCast> cast_;
    mutable std::mutex screensMutex_;
    mutable std::vector<ScreenInfo> screens_;  // as the main thread last saw them
};
