// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared set-up of the device suites: fake capture devices only, a fake
// keyring, and a settings store in a temporary home.

#include <QString>
#include <memory>
#include <set>

#include "app/GlobalVar.h"
#include "devices/FindMyDevice2.h"
#include "av/CaptureDevice.h"
#include "platform/Keyring.h"

// Fakes only, none registered; the UVC probe answers for the given unique ids.
struct FakeDevicesScope {
    explicit FakeDevicesScope(std::set<QString> reachable = {}) {
        FakeCaptureBackend::setFakesOnly(true);
        FakeCaptureBackend::removeAll();
        FindMyDevice2::setUVCProbeForTesting([r = std::move(reachable)](const QString& id) { return r.count(id) != 0; });
    }
    ~FakeDevicesScope() {
        FakeCaptureBackend::removeAll();
        FindMyDevice2::setUVCProbeForTesting(nullptr);
    }
};

struct FakeKeyringScope {
    FakeKeyringScope() : keyring(std::make_shared<FakeKeyring>()) { Keyring::setBackend(keyring); }
    ~FakeKeyringScope() { Keyring::setBackend(nullptr); }
    std::shared_ptr<FakeKeyring> keyring;
};

inline CaptureDevicePtr addFakeCamera(const QString& id, const QString& name, const QString& model, bool builtIn = false,
                                      std::vector<CaptureDeviceFormat> formats = {}) {
    FakeCaptureDeviceSetup s;
    s.fakeID = id;
    s.localizedName = name;
    s.modelID = model;
    s.mediaType = MediaType::Video;
    s.builtIn = builtIn;
    s.formats = std::move(formats);
    return FakeCaptureBackend::addDevice(s);
}

inline CaptureDevicePtr addFakeMic(const QString& id, const QString& name, const QString& model, const QString& uniqueID = {}) {
    FakeCaptureDeviceSetup s;
    s.fakeID = id;
    s.uniqueID = uniqueID;
    s.localizedName = name;
    s.modelID = model;
    s.mediaType = MediaType::Audio;
    return FakeCaptureBackend::addDevice(s);
}
