// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one process-wide shared state. Every property is safe to read and
// write from any thread: scalars are atomic, everything else is copied in
// and out under a per-property lock, except the device lists with the
// choices made in them, which share one lock per group (LiveViewSources,
// SSSources) so that a reader never sees a new position with an old list.
// Widgets are not here: they live in the main-thread UiRegistry. Lists are
// immutable snapshots: a writer builds a new list and stores it whole, so a
// reader never sees one half-rebuilt, and a list it holds stays valid after
// the property changes.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "app/AnnotationForward.h"
#include "platform/Geometry.h"

namespace cv { class Mat; }
class SettingsStore;
class FindMyOutput;
class FindMyDevice2;
class MyVideo2;
class MyVideoFormat2;
class MyAudio2;
class MyWiFiDevice2;
class UVCController;
class R5NCOM;
class WifiClient;
class WifiInterface;
class WifiNetwork;
class MyWBPageObjs;
class MyWBSelectObj;

template <class T>
using ListOf = std::shared_ptr<const std::vector<std::shared_ptr<T>>>;

template <class T>
ListOf<T> makeList(std::vector<std::shared_ptr<T>> items) {
    return std::make_shared<const std::vector<std::shared_ptr<T>>>(std::move(items));
}
// The elements of a list that may be absent.
template <class T>
std::vector<std::shared_ptr<T>> listItems(const ListOf<T>& list) {
    return list ? *list : std::vector<std::shared_ptr<T>>{};
}
template <class T>
size_t listCount(const ListOf<T>& list) {
    return list ? list->size() : 0;
}
// The element at a (0-based) index, or nullptr when out of range or absent.
template <class T>
std::shared_ptr<T> listAt(const ListOf<T>& list, long long index) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
    return (*list)[static_cast<size_t>(index)];
}

template <class T, bool Atomic = std::is_arithmetic_v<T>>
class GVProperty;

template <class T>
class GVProperty<T, true> {
public:
    T get() const { return value_.load(std::memory_order_acquire); }
    void set(T v) { value_.store(v, std::memory_order_release); }
    bool compareExchange(T& expected, T desired) { return value_.compare_exchange_strong(expected, desired); }

private:
    std::atomic<T> value_{T{}};
};

template <class T>
class GVProperty<T, false> {
public:
    T get() const {
        std::lock_guard l(mutex_);
        return value_;
    }
    void set(T v) {
        std::lock_guard l(mutex_);
        std::swap(value_, v);
        // the old value is released after the lock, in v's destructor
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// What one view or pane shows: the device list it chooses from, the chosen
// position and record, and the chosen device's format list, position and
// format. A copy taken from GlobalVar is consistent: all of it was stored
// together.
template <class Device>
struct SourceChoice {
    ListOf<Device> devices;
    int64_t deviceIndex = 0;
    std::shared_ptr<Device> device;
    ListOf<MyVideoFormat2> formats;
    int64_t formatIndex = 0;
    std::shared_ptr<MyVideoFormat2> format;
};
using VideoChoice = SourceChoice<MyVideo2>;
using WiFiChoice = SourceChoice<MyWiFiDevice2>;
using AudioChoice = SourceChoice<MyAudio2>;  // microphones have no formats

// The live view's sources, under one lock. Property names: video is
// arrayVideo_LiveView, indexOfSelectedVideo_LiveView, mySelectedVideo_LiveView,
// arrayMySelectedVideoFormats_LiveView, indexOfSelectedVideoFormat_LiveView,
// mySelectedVideoFormat_LiveView; pip the same names ending in "PIP"; wifi
// arrayWiFiDev_LiveView ... mySelectedWiFiDevFormat_LiveView; audio
// arrayAudio_LiveView, indexOfSelectedAudio, mySelectedAudio.
struct LiveViewSources {
    VideoChoice video;
    VideoChoice pip;
    WiFiChoice wifi;
    AudioChoice audio;
};

// The split screen's shared device lists and every pane's choices in them,
// under one lock, so that a rebuilt list and the pane positions in it change
// in one step. A pane's video choice is indexOfSelectedSSDeviceN,
// mySelectedSSVideoN, arraySSVideoFormatsN, indexOfSelectedSSDeviceFormatN,
// mySelectedSSVideoFormatN (devices unused: the panes share videoDevices);
// its wifi choice the ...SSWiFi...N names. Pane positions are 1-based.
struct SSSources {
    ListOf<MyVideo2> videoDevices;    // arraySSVideoDevices
    ListOf<MyWiFiDevice2> wifiDevices;  // arraySSWiFiDevices
    AudioChoice audio;                // arraySSAudioDevices, indexOfSelectedSSAudio, mySelectedSSAudio
    struct Pane {
        VideoChoice video;
        WiFiChoice wifi;
    } pane[4];
};

class GlobalVar {
public:
    class PaneVars;
    static GlobalVar& sharedInstance();
    // Pane-indexed access to every numbered per-pane property: paneVars(2).lSSZoom()
    // is lSSZoom2(). n is 1 to 4; any other value throws std::out_of_range.
    PaneVars paneVars(int n);
    class ViewVars;
    // The camera, format and picture values of view n, the live view as view 0
    // beside the panes 1 to 4, under the panes' names: viewVars(0).nSSRotate()
    // is indexOfSelectedRotate_LiveView(), viewVars(2).nSSRotate() is
    // nSSRotate2(). Any other n throws std::out_of_range.
    ViewVars viewVars(int n);

    // The lock groups whole: a consistent copy, and a change made in one step
    // (the function runs under the group's lock: it must not wait for another
    // thread nor read or change the group through gv()).
    LiveViewSources liveViewSources() const {
        std::lock_guard l(liveViewSourcesMutex_);
        return liveViewSources_;
    }
    void updateLiveViewSources(const std::function<void(LiveViewSources&)>& change) {
        std::lock_guard l(liveViewSourcesMutex_);
        change(liveViewSources_);
    }
    SSSources ssSources() const {
        std::lock_guard l(ssSourcesMutex_);
        return ssSources_;
    }
    void updateSSSources(const std::function<void(SSSources&)>& change) {
        std::lock_guard l(ssSourcesMutex_);
        change(ssSources_);
    }

#define GV_TYPE(...) __VA_ARGS__
#define GV_PROPERTY(type, name, setter)                   \
    type name() const { return name##_.get(); }          \
    void setter(type v) { name##_.set(std::move(v)); }
#define GV_PANE_PROPERTY(type, name, setter)
#define GV_PANE_NUMBERED(type, name, setter, pane, i)     \
    type name() const { return pane##_panes_[i].get(); } \
    void setter(type v) { pane##_panes_[i].set(std::move(v)); }
#define GV_GROUP_PROPERTY(type, name, setter, group, field) \
    type name() const {                                     \
        std::lock_guard l(group##Mutex_);                   \
        return group##_.field;                              \
    }                                                       \
    void setter(type v) {                                   \
        std::lock_guard l(group##Mutex_);                   \
        std::swap(group##_.field, v);                       \
    }
#define GV_GROUP_PANE_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_NUMBERED(type, name, setter, group, i, field) \
    GV_GROUP_PROPERTY(type, name, setter, group, pane[i].field)
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY
#undef GV_PANE_PROPERTY
#undef GV_PANE_NUMBERED
#undef GV_GROUP_PROPERTY
#undef GV_GROUP_PANE_PROPERTY
#undef GV_GROUP_PANE_NUMBERED

    // The device-loss guard: true for the one caller that turned it on.
    bool takeAVCaptureSessionErrorKey() {
        bool expected = false;
        return isAVCaptureSessionErrorKey_.compareExchange(expected, true);
    }

private:
    GlobalVar();
    friend class PaneVars;
    // Not recursive: a change function works on the group it is handed and
    // never reads it again through the accessors.
    mutable std::mutex liveViewSourcesMutex_;
    LiveViewSources liveViewSources_;
    mutable std::mutex ssSourcesMutex_;
    SSSources ssSources_;
#define GV_PROPERTY(type, name, setter) GVProperty<type> name##_;
#define GV_PANE_PROPERTY(type, name, setter) GVProperty<type> name##_panes_[4];
#define GV_PANE_NUMBERED(type, name, setter, pane, i)
#define GV_GROUP_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_NUMBERED(type, name, setter, group, i, field)
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY
#undef GV_PANE_PROPERTY
#undef GV_PANE_NUMBERED
#undef GV_GROUP_PROPERTY
#undef GV_GROUP_PANE_PROPERTY
#undef GV_GROUP_PANE_NUMBERED
};

// One pane's properties, named without the pane number. A small handle:
// copy it freely; it reads and writes the shared GlobalVar.
class GlobalVar::PaneVars {
public:
    int pane() const { return i_ + 1; }

    // The pane's choices with the shared list they point into, read and
    // stored in one step (storing also replaces the shared list).
    VideoChoice videoChoice() const {
        std::lock_guard l(g_->ssSourcesMutex_);
        VideoChoice c = g_->ssSources_.pane[i_].video;
        c.devices = g_->ssSources_.videoDevices;
        return c;
    }
    void setVideoChoice(VideoChoice c) {
        std::lock_guard l(g_->ssSourcesMutex_);
        g_->ssSources_.videoDevices = std::move(c.devices);
        c.devices = nullptr;
        g_->ssSources_.pane[i_].video = std::move(c);
    }
    WiFiChoice wifiChoice() const {
        std::lock_guard l(g_->ssSourcesMutex_);
        WiFiChoice c = g_->ssSources_.pane[i_].wifi;
        c.devices = g_->ssSources_.wifiDevices;
        return c;
    }
    void setWifiChoice(WiFiChoice c) {
        std::lock_guard l(g_->ssSourcesMutex_);
        g_->ssSources_.wifiDevices = std::move(c.devices);
        c.devices = nullptr;
        g_->ssSources_.pane[i_].wifi = std::move(c);
    }

#define GV_PROPERTY(type, name, setter)
#define GV_PANE_PROPERTY(type, name, setter)                   \
    type name() const { return g_->name##_panes_[i_].get(); } \
    void setter(type v) { g_->name##_panes_[i_].set(std::move(v)); }
#define GV_PANE_NUMBERED(type, name, setter, pane, i)
#define GV_GROUP_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_PROPERTY(type, name, setter, group, field) \
    type name() const {                                          \
        std::lock_guard l(g_->group##Mutex_);                    \
        return g_->group##_.pane[i_].field;                      \
    }                                                            \
    void setter(type v) {                                        \
        std::lock_guard l(g_->group##Mutex_);                    \
        std::swap(g_->group##_.pane[i_].field, v);               \
    }
#define GV_GROUP_PANE_NUMBERED(type, name, setter, group, i, field)
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY
#undef GV_PANE_PROPERTY
#undef GV_PANE_NUMBERED
#undef GV_GROUP_PROPERTY
#undef GV_GROUP_PANE_PROPERTY
#undef GV_GROUP_PANE_NUMBERED
#undef GV_TYPE

private:
    friend class GlobalVar;
    PaneVars(GlobalVar* g, int index) : g_(g), i_(index) {}
    GlobalVar* g_;
    int i_;
};

inline GlobalVar::PaneVars GlobalVar::paneVars(int n) {
    if (n < 1 || n > 4) throw std::out_of_range("pane number out of 1..4");
    return PaneVars(this, n - 1);
}

// One view's camera values: the live view's own properties for view 0, a
// pane's for 1 to 4. A small handle like PaneVars.
class GlobalVar::ViewVars {
public:
    int view() const { return n_; }

    // The view's video or network choice changed in one step, under its
    // group's lock (for a pane, `devices` is not its list: the panes share theirs).
    void updateVideoChoice(const std::function<void(VideoChoice&)>& change) {
        if (n_ == 0) g_->updateLiveViewSources([&](LiveViewSources& s) { change(s.video); });
        else g_->updateSSSources([&](SSSources& s) { change(s.pane[n_ - 1].video); });
    }
    void updateWifiChoice(const std::function<void(WiFiChoice&)>& change) {
        if (n_ == 0) g_->updateLiveViewSources([&](LiveViewSources& s) { change(s.wifi); });
        else g_->updateSSSources([&](SSSources& s) { change(s.pane[n_ - 1].wifi); });
    }

#define GV_TYPE(...) __VA_ARGS__
#define GV_PROPERTY(type, name, setter)
#define GV_PANE_PROPERTY(type, name, setter)
#define GV_PANE_NUMBERED(type, name, setter, pane, i)
#define GV_GROUP_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_PROPERTY(type, name, setter, group, field)
#define GV_GROUP_PANE_NUMBERED(type, name, setter, group, i, field)
#define GV_VIEW_PROPERTY(type, name, setter, liveName, liveSetter)                   \
    type name() const { return n_ == 0 ? g_->liveName() : g_->paneVars(n_).name(); } \
    void setter(type v) {                                                            \
        if (n_ == 0) g_->liveSetter(std::move(v));                                   \
        else g_->paneVars(n_).setter(std::move(v));                                  \
    }
#define GV_VIEW_SHARED(type, name, setter, liveName, liveSetter)            \
    type name() const { return n_ == 0 ? g_->liveName() : g_->name(); }     \
    void setter(type v) {                                                   \
        if (n_ == 0) g_->liveSetter(std::move(v));                          \
        else g_->setter(std::move(v));                                      \
    }
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY
#undef GV_PANE_PROPERTY
#undef GV_PANE_NUMBERED
#undef GV_GROUP_PROPERTY
#undef GV_GROUP_PANE_PROPERTY
#undef GV_GROUP_PANE_NUMBERED
#undef GV_VIEW_PROPERTY
#undef GV_VIEW_SHARED
#undef GV_TYPE

private:
    friend class GlobalVar;
    ViewVars(GlobalVar* g, int n) : g_(g), n_(n) {}
    GlobalVar* g_;
    int n_;
};

inline GlobalVar::ViewVars GlobalVar::viewVars(int n) {
    if (n < 0 || n > 4) throw std::out_of_range("view number out of 0..4");
    return ViewVars(this, n);
}

// Shorthand used throughout the application.
inline GlobalVar& gv() { return GlobalVar::sharedInstance(); }
