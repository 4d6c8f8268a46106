#pragma once
// The one process-wide shared state. Every property is safe to read and
// write from any thread: scalars are atomic, everything else is copied in
// and out under a per-property lock. Lists are immutable snapshots: a writer
// builds a new list and stores it whole, so a reader never sees one
// half-rebuilt, and a list it holds stays valid after the property changes.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

class GlobalVar {
public:
    static GlobalVar& sharedInstance();

#define GV_TYPE(...) __VA_ARGS__
#define GV_PROPERTY(type, name, setter)                   \
    type name() const { return name##_.get(); }          \
    void setter(type v) { name##_.set(std::move(v)); }
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY

private:
    GlobalVar();
#define GV_PROPERTY(type, name, setter) GVProperty<type> name##_;
#include "app/GlobalVarProperties.inc"
#undef GV_PROPERTY
#undef GV_TYPE
};

// Shorthand used throughout the application.
inline GlobalVar& gv() { return GlobalVar::sharedInstance(); }
