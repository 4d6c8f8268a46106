// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/NetSoundClock.h"

#include <cmath>

// Keeps, under one mutex, the offset that carries sound times over to picture times, with NaN for
// what is not measured yet.
NetSoundClock::NetSoundClock() : newestPicture_(std::nan("")), offset_(std::nan("")) {}

void NetSoundClock::pictureArrived(const MediaTime& presentation) {
    if (!presentation.isValid()) return;
    std::lock_guard l(mutex_);
    newestPicture_ = presentation.seconds();
}

double NetSoundClock::newestPictureTime() const {
    std::lock_guard l(mutex_);
    return newestPicture_;
}

std::optional<double> NetSoundClock::placeSound(double soundTime) {
    std::lock_guard l(mutex_);
    if (std::isnan(offset_)) {
        if (std::isnan(newestPicture_)) return std::nullopt;
        // Measured once per recording: picture 12.0 and sound 3.0 give 9.0, so sound at 3.5 lands
        // at 12.5.
        offset_ = newestPicture_ - soundTime;
    }
    return soundTime + offset_;
}

void NetSoundClock::restart() {
    std::lock_guard l(mutex_);
    offset_ = std::nan("");
}

