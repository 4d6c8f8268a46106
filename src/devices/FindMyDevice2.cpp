// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/FindMyDevice2.h"

#include "control/UVCController.h"

#include "devices/DiscoverPing.h"
#include "av/CaptureDevice.h"
#include "av/DecodablePixelFormat.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

#include <QFileInfo>


namespace {

// One row of the supported-model table.
struct ModelRow {
    // More than a label: it is searched for in the camera's reported name and begins the audio
    // model ID, so changing it changes which cameras and microphones are recognised.
    const char* name;
    int vid;
    int pid;
    const char* euClass;
    bool lamp;
    bool freeze;  // rotate follows freeze
};

// Makes a template entry without a capture device. findVideoDevices_USB copies it for each camera
// that matches and fills in the device, its unique ID and the microphone index.
std::shared_ptr<MyVideo2> makeTableRow(const ModelRow& r) {
    auto v = std::make_shared<MyVideo2>();
    v->strLocalizedName_Video = QString::fromLatin1(r.name);
    // The decimal form is the one compared with the capture device's model ID: 0x2F70 and 0x5101
    // become "UVC Camera VendorID_12144 ProductID_20737".
    v->strModelID_Video_Dec = QStringLiteral("UVC Camera VendorID_%1 ProductID_%2").arg(r.vid).arg(r.pid);
    v->strModelID_Video_Hex = QStringLiteral("UVC Camera VendorID_0x%1 ProductID_0x%2")
                                  .arg(r.vid, 4, 16, QLatin1Char('0'))
                                  .arg(r.pid, 4, 16, QLatin1Char('0'));
    v->lVID = r.vid;
    v->lPID = r.pid;
    v->nDefaultResolutionWidth = 1920;
    v->nDefaultResolutionHeight = 1080;
    v->strEU_Class = QString::fromLatin1(r.euClass);
    v->isSupportEU_SerialNum = false;
    v->isSupportEU_FWVer = false;
    v->isSupportEU_Lamp = r.lamp;
    v->isSupportEU_OneButtonAF = true;
    v->isSupportEU_Freeze = r.freeze;
    v->isSupportEU_Rotate = r.freeze;
    v->isInclude_Audio = true;
    // The camera's own microphone is a USB audio card named like the camera.
    v->strLocalizedName_Audio = QString::fromLatin1(r.name);
    // Yields for example "Overhead A-R5N:2F70:5101". The microphone's model ID must equal this
    // text exactly, so the upper-case digits and the padding to four places matter.
    v->strModelID_Audio_Hex = QStringLiteral("%1:%2:%3")
                                  .arg(v->strLocalizedName_Audio,
                                       QStringLiteral("%1").arg(r.vid, 4, 16, QLatin1Char('0')).toUpper(),
                                       QStringLiteral("%1").arg(r.pid, 4, 16, QLatin1Char('0')).toUpper());
    // -1 stands for no matching microphone; the video scan replaces it with a position in the
    // audio list.
    v->indexOfDetectAudioDevices = -1;
    v->nDeviceType = DeviceType_Supported;
    return v;
}

struct BrandGroup {
    bool enabled;
    bool stopMotion;
    std::vector<ModelRow> rows;
};

// Built on the first call and shared afterwards. Disabled groups stay in this list and are skipped
// when the table of supported models is made.
const std::vector<BrandGroup>& brandGroups() {
    static const std::vector<BrandGroup> groups = {
        {kBrandGroup1Enabled, true,
         {{"Overhead A-R5N", 0x2F70, 0x5101, "R5N", true, true},
          {"Overhead A-R5B", 0x2F70, 0x5102, "R5B", false, false},
          {"Overhead A-KT52RM", 0x2F70, 0x5103, "KT52RM", false, false},
          {"Overhead A-R3B", 0x2F70, 0x3101, "R3B", false, false}}},
        {kBrandGroup2Enabled, false,
         {{"Overhead R5N", 0x2F71, 0x5201, "R5N", true, true},
          {"Overhead R5K", 0x2F71, 0x5202, "R5K", true, false},
          {"Overhead R3B", 0x2F71, 0x3201, "R3B", false, false},
          {"Overhead KT52RM", 0x2F71, 0x5203, "KT52RM", false, false}}},
        {kBrandGroup3Enabled, true, {{"Overhead C-R5B", 0x2F72, 0x5301, "R5B", false, false}}},
        {kBrandGroup4Enabled, false, {{"Overhead D-R5B", 0x2F73, 0x5401, "R5B", false, false}}},
        {kBrandGroup5Enabled, false, {{"Overhead E-R5B", 0x2F74, 0x5501, "R5B", false, false}}},
        {kBrandGroup6Enabled, true, {{"Overhead F-R5B", 0x2F75, 0x5601, "R5B", false, false}}},
    };
    return groups;
}

// Entry for a camera without a row in the model table: zero IDs, "Invalid" as class, no
// microphone, and name and IDs as the device reports them. dev is dereferenced and must not be
// null.
std::shared_ptr<MyVideo2> makeUnmatchedCamera(const CaptureDevicePtr& dev, int32_t w, int32_t h, int64_t type) {
    auto v = std::make_shared<MyVideo2>();
    v->strLocalizedName_Video = dev->localizedName;
    v->strModelID_Video_Dec = dev->modelID;
    v->strModelID_Video_Hex = QStringLiteral("Invalid");
    v->lVID = 0;
    v->lPID = 0;
    v->nDefaultResolutionWidth = w;
    v->nDefaultResolutionHeight = h;
    v->strEU_Class = QStringLiteral("Invalid");
    v->strLocalizedName_Audio = QStringLiteral("");
    v->strModelID_Audio_Hex = QStringLiteral("");
    v->indexOfDetectAudioDevices = -1;
    v->nDeviceType = type;
    v->strUniqueID = dev->uniqueID;
    v->device = dev;
    return v;
}

// Callers pass the list size before adding the entry, so the number is its zero-based index, as in
// "0: Overhead R5N". The name is inserted last, which leaves a "%1" inside it untouched.
QString displayText(size_t position, const QString& name) { return QStringLiteral("%1: %2").arg(qlonglong(position)).arg(name); }

// Guards probeOverride. As function-local statics, both exist by the time they are first used,
// whatever the order of static initialisation.
std::mutex& probeMutex() {
    static std::mutex m;
    return m;
}
std::function<bool(const QString&)>& probeOverride() {
    static std::function<bool(const QString&)> fn;
    return fn;
}

}  // namespace

std::shared_ptr<FindMyDevice2> FindMyDevice2::sharedInstance() {
    // A function-local static is initialised once even under concurrent first calls.
    static std::shared_ptr<FindMyDevice2> instance(new FindMyDevice2);
    return instance;
}

// Like the other list getters, hands out the current list under the lock. Updates put a new list
// in place instead of changing the old one, so a caller can go on iterating over what it got.
ListOf<MyVideo2> FindMyDevice2::arraySupportBuiltInDevices() const {
    std::lock_guard l(mutex_);
    return arraySupportBuiltInDevices_;
}
ListOf<MyAudio2> FindMyDevice2::arrayDetectAudioDevices() const {
    std::lock_guard l(mutex_);
    return arrayDetectAudioDevices_;
}
ListOf<MyVideo2> FindMyDevice2::arrayDetectVideoDevices() const {
    std::lock_guard l(mutex_);
    return arrayDetectVideoDevices_;
}
ListOf<MyWiFiDevice2> FindMyDevice2::arrayDetectWiFiDevices() const {
    std::lock_guard l(mutex_);
    return arrayDetectWiFiDevices_;
}
QString FindMyDevice2::str_mac_addr() const {
    std::lock_guard l(mutex_);
    return str_mac_addr_;
}
QString FindMyDevice2::str_data() const {
    std::lock_guard l(mutex_);
    return str_data_;
}

// For USB the order matters: the video scan matches cameras against the model table and looks up
// their microphones in the audio list, so both must be filled first. Other connection types are
// just recorded.
void FindMyDevice2::findDevices(int64_t connectionType) {
    SysLogf("< FindMyDevice2, findDevices, nConnectionType=%ld >", long(connectionType));
    nConnectionType_.store(connectionType);
    if (connectionType != ConnectionType_USB) return;
    create_SupportBuiltInDevices();
    findAudioDevices_USB();
    findVideoDevices_USB();
}

// Renews the audio list alone; the video entries keep the microphone indexes from the last video
// scan.
void FindMyDevice2::findUSBAudioDevices() { findAudioDevices_USB(); }

void FindMyDevice2::create_SupportBuiltInDevices() {
    std::vector<std::shared_ptr<MyVideo2>> rows;
    for (const BrandGroup& g : brandGroups()) {
        if (!g.enabled) continue;
        // Each enabled group sets the same global flag, so with several enabled the last one in
        // the list decides.
        gv().setIsBrandSupportStopMotion(g.stopMotion);
        for (const ModelRow& r : g.rows) rows.push_back(makeTableRow(r));
    }
    // The rows are built without the lock, which is held just for the exchange of the list.
    std::lock_guard l(mutex_);
    arraySupportBuiltInDevices_ = makeList(std::move(rows));
}

void FindMyDevice2::findAudioDevices_USB() {
    std::vector<std::shared_ptr<MyAudio2>> list;
    for (const CaptureDevicePtr& dev : CaptureDevice::devicesWithMediaType(MediaType::Audio)) {
        auto a = std::make_shared<MyAudio2>();
        a->strLocalizedName = dev->localizedName;
        a->strModelID = dev->modelID;
        a->strUniqueID = dev->uniqueID;
        a->device = dev;
        // Lower-cased so that the markers below match however the system writes the ID.
        const QString lowerID = dev->uniqueID.toLower();
        // Either the name or the ID is enough. The headphone test runs only when this one fails,
        // so a device is not marked as both.
        if (containsString(a->strLocalizedName, QStringLiteral("Built-in Microphone")) ||
            containsString(lowerID, QStringLiteral("builtinmicrophone")))
            a->isSystemBuiltInMic = true;
        else if (containsString(lowerID, QStringLiteral("builtinheadphone")))
            a->isBuiltInHeadphone = true;
        a->strDisplayLocalizedName = displayText(list.size(), a->strLocalizedName);
        list.push_back(a);
    }
    std::lock_guard l(mutex_);
    arrayDetectAudioDevices_ = makeList(std::move(list));
}

// Rebuilds the camera list from the capture devices, with external cameras first and built-in ones
// after them. It works on the model table and audio list as they stand at the start, so run those
// steps before it.
void FindMyDevice2::findVideoDevices_USB() {
    // Reset first, so that a camera unplugged since the last scan leaves no flag behind.
    hasSupportBuiltInDevice_.store(false);
    hasOtherUVCDevice_.store(false);
    hasAppleFaceTimeDevice_.store(false);
    const auto table = listItems(arraySupportBuiltInDevices());
    const auto mics = listItems(arrayDetectAudioDevices());

    std::vector<CaptureDevicePtr> external, builtIn;
    for (const CaptureDevicePtr& d : CaptureDevice::devicesWithMediaType(MediaType::Video))
        (d->builtIn ? builtIn : external).push_back(d);

    std::vector<std::shared_ptr<MyVideo2>> list;
    // Both loops add through this helper, which keeps the displayed numbers continuous across
    // external and built-in cameras.
    auto append = [&](const std::shared_ptr<MyVideo2>& v) {
        v->strDisplayLocalizedName = displayText(list.size(), v->strLocalizedName_Video);
        list.push_back(v);
    };

    SysLogf("< Find External count:%d >", int(external.size()));
    for (const CaptureDevicePtr& dev : external) {
        const QString name = dev->localizedName;
        const QString model = dev->modelID;
        std::shared_ptr<MyVideo2> row;
        for (const auto& r : table) {
            // Name and decimal model ID must both match, as substrings; the first such row is
            // taken.
            if (containsString(name, r->strLocalizedName_Video) && containsString(model, r->strModelID_Video_Dec)) {
                row = r;
                break;
            }
        }
        // An external camera that fails the probe is left out of the list, even if it has a row in
        // the table, unless its model names an iPhone.
        if (probeUVC(dev->uniqueID)) {
            SysLogf("< Find:%s, isBuiltIn:%d >", name.toUtf8().constData(), row ? 1 : 0);
            if (row) {
                // A copy, because the fields set below belong to this one camera: the table row
                // stays a clean template and two cameras of the same model get separate entries.
                auto v = std::make_shared<MyVideo2>(*row);
                v->indexOfDetectAudioDevices = -1;
                if (row->isInclude_Audio) {
                    for (size_t i = 0; i < mics.size(); ++i) {
                        // The stored index is a position in the audio list fetched at the start of
                        // this scan; without an equal ID it stays -1.
                        if (mics[i]->strModelID == row->strModelID_Audio_Hex) {
                            v->indexOfDetectAudioDevices = int64_t(i);
                            break;
                        }
                    }
                }
                v->nDeviceType = DeviceType_Supported;
                v->strUniqueID = dev->uniqueID;
                v->device = dev;
                append(v);
                hasSupportBuiltInDevice_.store(true);
            } else {
                // No default resolution is known for such a camera, hence 0 x 0.
                append(makeUnmatchedCamera(dev, 0, 0, DeviceType_Other));
                hasOtherUVCDevice_.store(true);
            }
        } else if (containsString(model, QStringLiteral("iPhone"))) {
            // Reached only when the UVC probe failed. The phone is listed as an Apple camera with
            // 1280 x 720 as default, and none of the three flags is set for it.
            append(makeUnmatchedCamera(dev, 1280, 720, DeviceType_AppleCamera));
        }
    }
    for (const CaptureDevicePtr& dev : builtIn) {
        const bool faceTime = containsString(dev->localizedName, QStringLiteral("FaceTime"));
        // Built-in cameras are listed without a probe. One whose name lacks "FaceTime" gets the
        // type Other but does not set hasOtherUVCDevice_.
        append(makeUnmatchedCamera(dev, 1280, 720, faceTime ? DeviceType_AppleCamera : DeviceType_Other));
        if (faceTime) hasAppleFaceTimeDevice_.store(true);
    }
    std::lock_guard l(mutex_);
    arrayDetectVideoDevices_ = makeList(std::move(list));
}

// Lists the modes to offer for a camera, in the device's own order. A null device gives an empty
// list.
ListOf<MyVideoFormat2> FindMyDevice2::findDeviceFormats(const std::shared_ptr<CaptureDevice>& device) const {
    std::vector<std::shared_ptr<MyVideoFormat2>> list;
    if (device) {
        // Dereferences f without a check, so call usable first, as both places below do.
        const auto packed = [](const CaptureDeviceFormatPtr& f) {
            const QString code = fourCCString(f->codeType);
            return containsString(code, QStringLiteral("yuvs")) || containsString(code, QStringLiteral("2vuy"));
        };
        // A camera's mode the capture cannot turn into a picture shows nothing
        // (a stand-in camera without a V4L2 format delivers pictures as they are).
        const auto usable = [](const CaptureDeviceFormatPtr& f) {
            return f && (f->v4l2PixelFormat == 0 || canDecodeToBGRA(f->v4l2PixelFormat));
        };
        // Packed YUV is the camera's only road at a size it offers no other
        // format of (older and cheaper cameras at lower sizes); elsewhere the other is taken.
        const auto otherAtSize = [&](const CaptureDeviceFormatPtr& f) {
            for (const CaptureDeviceFormatPtr& o : device->formats)
                if (usable(o) && !packed(o) && o->width == f->width && o->height == f->height) return true;
            return false;
        };
        for (const CaptureDeviceFormatPtr& f : device->formats) {
            // With a usable unpacked mode at 1280 x 720 and just a packed one at 640 x 480, a
            // packed 1280 x 720 is dropped and the 640 x 480 kept. Two packed modes of the same
            // size both stay if nothing else offers that size.
            if (!usable(f) || (packed(f) && otherAtSize(f))) continue;
            auto m = std::make_shared<MyVideoFormat2>();
            m->strFormatDescription = f->description;
            m->width = f->width;
            m->height = f->height;
            m->codeType = f->codeType;
            m->maxFrameDuration = f->maxFrameDuration();
            m->minFrameDuration = f->minFrameDuration();
            m->format = f;
            m->strDisplayDescription = QStringLiteral("%1 x %2").arg(f->width).arg(f->height);
            list.push_back(m);
        }
    }
    return makeList(std::move(list));
}

// Network cameras are not asked for their modes here: class "R5N" gets three fixed sizes, each
// with the number stored in nCGIValue, and other classes an empty list. These entries have no
// capture format set.
ListOf<MyVideoFormat2> FindMyDevice2::findWiFiDeviceFormats(const QString& euClass) const {
    std::vector<std::shared_ptr<MyVideoFormat2>> list;
    if (euClass == QLatin1String("R5N")) {
        struct {
            int w, h, cgi;
        } const sizes[] = {{1920, 1080, 0}, {1024, 768, 3}, {3840, 2160, 6}};
        for (const auto& s : sizes) {
            auto m = std::make_shared<MyVideoFormat2>();
            m->width = s.w;
            m->height = s.h;
            m->nCGIValue = s.cgi;
            m->isSupportCGIFormat = true;
            m->strDisplayDescription = QStringLiteral("%1 x %2").arg(s.w).arg(s.h);
            list.push_back(m);
        }
    }
    return makeList(std::move(list));
}

// Prepares a network search: the model table is made without a USB scan, and cameras found by
// earlier searches are forgotten.
void FindMyDevice2::initialize_DetectWiFi() {
    create_SupportBuiltInDevices();
    clearDetectWiFiDevices();
}

// Runs one discovery pass in station mode; for other types it records the type and returns.
// Results add to the list already there, so repeated passes collect cameras until it is cleared.
void FindMyDevice2::findWiFiDevicesWithMAC(int64_t connectionType, const QString& macText) {
    nConnectionType_.store(connectionType);
    if (connectionType != ConnectionType_WiFiSTA) return;
    {
        // The MAC text must be stored before broadcast_client reads it back. The block ends the
        // lock first, since that call takes mutex_ again and exchanges data over the network.
        std::lock_guard l(mutex_);
        str_mac_addr_ = macText;
    }
    broadcast_client();
}

void FindMyDevice2::broadcast_client() {
    const auto replies = DiscoverPing::exchange(str_mac_addr(), DiscoverPing::discoveryAddress());
    for (const UdpDatagram& reply : replies) handleReply(reply.bytes, reply.senderAddress);
}

namespace {
// A camera is listed once by its MAC address and once by its address.
bool isListed(const ListOf<MyWiFiDevice2>& list, const QString& mac, const QString& address) {
    for (const auto& known : *list)
        if (known->str_MAC_address == mac || known->str_ip_address == address) return true;
    return false;
}
}  // namespace

// Takes one reply through address checks, a duplicate check and parsing, and adds the camera if it
// is in client mode and network cameras are to be listed. A reply that fails a step leaves the
// camera list unchanged.
void FindMyDevice2::handleReply(const QByteArray& reply, const QString& senderAddress) {
    const QString escaped = DiscoverPing::escapeReply(reply);
    {
        std::lock_guard l(mutex_);
        // Set before any check, so str_data shows the latest reply even when it is then ignored.
        str_data_ = escaped;
    }
    const QString mac = DiscoverPing::cutTag(escaped, QStringLiteral("MAC address"));
    const QString address = DiscoverPing::cutTag(escaped, QStringLiteral("ip address"));
    // The address goes into URLs: only a dotted IPv4 address is taken, and
    // only the one the reply came from, so no sender can point us elsewhere.
    if (!DiscoverPing::isDottedIPv4(address)) {
        SysLogf("<* error: reply without a valid ip address, ignored: %s *>",
                DiscoverPing::maskedForLog(escaped).toUtf8().constData());
        return;
    }
    if (address != senderAddress) {
        SysLogf("<* error: reply from %s names ip address %s, ignored *>", senderAddress.toUtf8().constData(),
                address.toUtf8().constData());
        return;
    }
    if (isListed(arrayDetectWiFiDevices(), mac, address)) return;  // a known camera is neither updated nor logged

    auto dev = DiscoverPing::parseReply(escaped);
    SysLogf("< found: %s, wlanmod: %s >", dev->str_devname.toUtf8().constData(), dev->str_wlanmod.toUtf8().constData());
    // Compared in lower case, so "Client" passes too. A camera in another mode is logged above but
    // not listed, and is therefore logged again at its next reply.
    if (dev->str_wlanmod.toLower() != QLatin1String("client") || !listsNetworkCameras()) return;
    std::lock_guard l(mutex_);
    // Checked again under the lock: the list may have changed since the first look.
    if (isListed(arrayDetectWiFiDevices_, mac, address)) return;
    // Copying and replacing the list keeps those already handed out unchanged. As the lock is held
    // from the check to the exchange, the number matches the position: with two cameras listed,
    // the new one begins with "2: ".
    auto items = *arrayDetectWiFiDevices_;
    dev->strDisplayLocalizedName = displayText(items.size(), dev->str_devname);
    items.push_back(dev);
    arrayDetectWiFiDevices_ = makeList(std::move(items));
}

void FindMyDevice2::setArrayDetectWiFiDevices(ListOf<MyWiFiDevice2> list) {
    std::lock_guard l(mutex_);
    // A null list becomes an empty one, because isListed and the append steps dereference the
    // member without a check.
    arrayDetectWiFiDevices_ = list ? std::move(list) : makeList<MyWiFiDevice2>({});
}

// Adds the entry as given: unlike handleReply, it neither looks for duplicates nor sets the
// numbered display name.
void FindMyDevice2::appendDetectWiFiDevice(const std::shared_ptr<MyWiFiDevice2>& device) {
    std::lock_guard l(mutex_);
    auto items = *arrayDetectWiFiDevices_;
    items.push_back(device);
    arrayDetectWiFiDevices_ = makeList(std::move(items));
}

void FindMyDevice2::clearDetectWiFiDevices() {
    std::lock_guard l(mutex_);
    arrayDetectWiFiDevices_ = makeList<MyWiFiDevice2>({});
}

// Empties both lists under one lock, so video entries do not outlast the audio list their indexes
// point into. The model table and the flags of the last scan stay.
void FindMyDevice2::clearDetectUSBDevices() {
    std::lock_guard l(mutex_);
    arrayDetectVideoDevices_ = makeList<MyVideo2>({});
    arrayDetectAudioDevices_ = makeList<MyAudio2>({});
}

bool FindMyDevice2::probeUVC(const QString& uniqueID) {
    {
        std::lock_guard l(probeMutex());
        // The override runs while probeMutex is held, so it must not call setUVCProbeForTesting,
        // which would wait for the same mutex forever.
        if (probeOverride()) return probeOverride()(uniqueID);
    }
    // A camera counts as reachable over USB when its UVC controller can be made.
    return UVCController::canOpenDeviceIDString(uniqueID);
}

// Passing an empty function brings back the real UVC probe.
void FindMyDevice2::setUVCProbeForTesting(std::function<bool(const QString&)> probe) {
    std::lock_guard l(probeMutex());
    probeOverride() = std::move(probe);
}
