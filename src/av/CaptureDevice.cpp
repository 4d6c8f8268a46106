// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/CaptureDevice.h"

#include "av/SoundLibraries.h"
#include "platform/SysLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <portaudio.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// Finds cameras and microphones, describes their formats and looks devices up by unique ID.
// Cameras come from probing the V4L2 nodes under /dev, microphones from PortAudio's ALSA devices,
// and fakes from a registry shared by the whole process. A listing merges real devices with fakes
// and records them in the registry, so a real device can be looked up by ID only after it has been
// listed. The registry mutex guards those tables, and removal listeners are called after it is
// released.
bool CaptureDevice::isFocusModeSupported(int mode) const {
    if (mediaType != MediaType::Video) return false;
    if (mode == kFocusModeLocked) return true;
    return (mode == kFocusModeAutoFocus || mode == kFocusModeContinuousAutoFocus) && hasFocusAuto;
}

// Takes the most significant byte first, so 0x79757673 reads "yuvs".
QString fourCCString(uint32_t code) {
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) s += QChar(char((code >> shift) & 0xFF));
    return s;
}

namespace {
uint32_t v4l2CodeReadMsbFirst(uint32_t pf) {
    // V4L2 codes are little-endian ('Y','U','Y','V' in memory order); read them the other way.
    return ((pf & 0xFF) << 24) | (((pf >> 8) & 0xFF) << 16) | (((pf >> 16) & 0xFF) << 8) | ((pf >> 24) & 0xFF);
}

struct CodeMap {
    uint32_t v4l2;
    uint32_t code;
};
// The pairs whose two codes are not just the same letters in reverse byte order. Both conversion
// functions search this table, so one entry serves both directions.
const CodeMap kCodeMap[] = {
    {V4L2_PIX_FMT_YUYV, fourCC("yuvs")},
    {V4L2_PIX_FMT_UYVY, fourCC("2vuy")},
    {V4L2_PIX_FMT_MJPEG, fourCC("dmb1")},
    {V4L2_PIX_FMT_NV12, fourCC("420v")},
};
}  // namespace

// A format outside the table keeps its V4L2 letters with the bytes reversed, so that
// fourCCString() prints them in reading order: GREY, 0x59455247, becomes 0x47524559.
uint32_t codeTypeForV4L2PixelFormat(uint32_t pf) {
    for (const auto& m : kCodeMap)
        if (m.v4l2 == pf) return m.code;
    return v4l2CodeReadMsbFirst(pf);
}

uint32_t v4l2PixelFormatForCodeType(uint32_t codeType) {
    for (const auto& m : kCodeMap)
        if (m.code == codeType) return m.v4l2;
    // 0 stands for "not in the table"; this direction does not reverse the bytes of unlisted
    // codes.
    return 0;
}

// Reads the first range only, so the order in which ranges were added matters. Without ranges the
// result is a default MediaTime.
MediaTime CaptureDeviceFormat::minFrameDuration() const {
    return frameRateRanges.empty() ? MediaTime{} : frameRateRanges.front().minFrameDuration;
}
MediaTime CaptureDeviceFormat::maxFrameDuration() const {
    return frameRateRanges.empty() ? MediaTime{} : frameRateRanges.front().maxFrameDuration;
}

namespace {

// The rate is the inverse of the duration: 1/30 s gives "30". Rates within 0.005 of a whole number
// are printed as one, while 1001/30000 s gives "29.97". An invalid or non-positive duration gives
// "0" and avoids the division.
QString fpsText(const MediaTime& duration) {
    if (!duration.isValid() || duration.value <= 0) return QStringLiteral("0");
    double fps = double(duration.timescale) / double(duration.value);
    if (std::fabs(fps - std::round(fps)) < 0.005) return QString::number(qlonglong(std::llround(fps)));
    return QString::number(fps, 'f', 2);
}

QString describeFormat(const CaptureDeviceFormat& f, const QString& driverText) {
    QString ranges;
    for (const auto& r : f.frameRateRanges) {
        if (!ranges.isEmpty()) ranges += QStringLiteral(", ");
        // The longest duration is the lowest rate, hence the crossed names. Durations of 1/30 to
        // 1/15 s print as "15-30"; a discrete interval has equal ends and prints one number.
        QString lo = fpsText(r.maxFrameDuration), hi = fpsText(r.minFrameDuration);
        ranges += lo == hi ? hi : lo + QLatin1Char('-') + hi;
    }
    QString text = QStringLiteral("'vide'/'%1' %2x%3, { %4 fps}")
                       .arg(fourCCString(f.codeType))
                       .arg(f.width)
                       .arg(f.height)
                       .arg(ranges);
    if (!driverText.isEmpty()) text += QStringLiteral(" (%1)").arg(driverText);
    return text;
}

// An unreadable or missing file gives an empty string, which callers detect when parsing it fails.
QString readSysfsText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// ---- V4L2 cameras ----------------------------------------------------------

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    // A signal can interrupt an ioctl before it has done its work, so EINTR is retried. Other
    // failures reach the caller with errno intact.
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Adds one format for each frame size the driver reports for this pixel format, each with its own
// frame rates. The enumerations count the index up until the driver refuses it, which is the
// normal end of a list.
void addFrameSizeFormats(int fd, const v4l2_fmtdesc& desc, std::vector<CaptureDeviceFormatPtr>& out) {
    auto intervalsFor = [&](uint32_t w, uint32_t h) {
        std::vector<CaptureFrameRateRange> ranges;
        v4l2_frmivalenum iv{};
        // Drivers report intervals for an exact combination of pixel format, width and height, so
        // all three are set before the query.
        iv.pixel_format = desc.pixelformat;
        iv.width = w;
        iv.height = h;
        for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
            if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                // A V4L2 interval is seconds per frame as a fraction, so 1/30 maps straight to
                // value 1 and timescale 30. A discrete interval becomes a range with equal ends.
                MediaTime d = MediaTime::make(iv.discrete.numerator, int32_t(iv.discrete.denominator));
                ranges.push_back({d, d});
            } else {
                ranges.push_back({MediaTime::make(iv.stepwise.min.numerator, int32_t(iv.stepwise.min.denominator)),
                                  MediaTime::make(iv.stepwise.max.numerator, int32_t(iv.stepwise.max.denominator))});
                break;  // stepwise and continuous ranges have index 0 only
            }
        }
        return ranges;
    };
    auto add = [&](uint32_t w, uint32_t h) {
        auto f = std::make_shared<CaptureDeviceFormat>();
        f->v4l2PixelFormat = desc.pixelformat;
        f->codeType = codeTypeForV4L2PixelFormat(desc.pixelformat);
        f->width = int32_t(w);
        f->height = int32_t(h);
        f->frameRateRanges = intervalsFor(w, h);
        // Must come after the code, size and ranges are set, since the text is built from them.
        f->description = describeFormat(*f, QString::fromUtf8(reinterpret_cast<const char*>(desc.description)));
        out.push_back(f);
    };
    v4l2_frmsizeenum fs{};
    fs.pixel_format = desc.pixelformat;
    for (fs.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
        if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            add(fs.discrete.width, fs.discrete.height);
        } else {
            // Stepwise or continuous: offer the two ends.
            add(fs.stepwise.min_width, fs.stepwise.min_height);
            // Equal ends mean a single size, which would otherwise be listed twice.
            if (fs.stepwise.max_width != fs.stepwise.min_width || fs.stepwise.max_height != fs.stepwise.min_height)
                add(fs.stepwise.max_width, fs.stepwise.max_height);
            // Such a size range is reported as one entry, so there is nothing more to ask for.
            break;
        }
    }
}

// Returns null for a node that cannot be opened, does not answer as V4L2 or cannot capture video,
// so the caller simply leaves it out. The descriptor is closed on each path; the device keeps only
// the path.
CaptureDevicePtr probeV4L2Node(const QString& node) {
    int fd = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        ::close(fd);
        return nullptr;
    }
    // capabilities covers the whole physical device, device_caps just this node. Where the driver
    // supplies the latter it must be used, or a metadata node would pass as a camera because its
    // sibling captures video.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // uvcvideo gives every camera a second node that carries metadata only.
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) {
        ::close(fd);
        return nullptr;
    }
    auto dev = std::make_shared<CaptureDevice>();
    dev->mediaType = MediaType::Video;
    dev->nodePath = node;
    // The node path doubles as the ID, so a camera that comes back under another number has
    // another ID.
    dev->uniqueID = node;
    dev->localizedName = QString::fromUtf8(reinterpret_cast<const char*>(cap.card)).trimmed();

    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) addFrameSizeFormats(fd, desc, dev->formats);
    v4l2_queryctrl focusAuto{};
    focusAuto.id = V4L2_CID_FOCUS_AUTO;
    // A control can exist and still be disabled, so both are checked. isFocusModeSupported()
    // offers the autofocus modes based on this flag.
    dev->hasFocusAuto = xioctl(fd, VIDIOC_QUERYCTRL, &focusAuto) == 0 && !(focusAuto.flags & V4L2_CTRL_FLAG_DISABLED);
    ::close(fd);

    // sysfs: .../videoN/device is the USB interface; its parent is the USB device.
    const QString sysDev = QStringLiteral("/sys/class/video4linux/%1/device").arg(QFileInfo(node).fileName());
    const QString usbDev = QFileInfo(sysDev).canonicalFilePath() + QStringLiteral("/..");
    bool okV = false, okP = false;
    // sysfs holds hexadecimal text, but the model ID is written in decimal: "00ff" becomes
    // VendorID_255. If either file is missing or unreadable, its flag stays false and the camera
    // is described by driver and bus instead.
    const int vid = readSysfsText(usbDev + QStringLiteral("/idVendor")).toInt(&okV, 16);
    const int pid = readSysfsText(usbDev + QStringLiteral("/idProduct")).toInt(&okP, 16);
    if (okV && okP) {
        dev->modelID = QStringLiteral("UVC Camera VendorID_%1 ProductID_%2").arg(vid).arg(pid);
        // A laptop's own camera sits on a port the firmware marks as fixed.
        dev->builtIn = readSysfsText(usbDev + QStringLiteral("/removable")) == QLatin1String("fixed");
    } else {
        const QString driver = QString::fromUtf8(reinterpret_cast<const char*>(cap.driver));
        const QString bus = QString::fromUtf8(reinterpret_cast<const char*>(cap.bus_info));
        dev->modelID = QStringLiteral("%1 %2").arg(driver, bus);
        // Without USB data the bus name decides: cameras on the platform bus are part of the
        // machine.
        dev->builtIn = bus.startsWith(QLatin1String("platform:"));
    }
    return dev;
}

std::vector<CaptureDevicePtr> enumerateV4L2() {
    QDir dir(QStringLiteral("/dev"));
    // Device nodes are not regular files, so QDir lists them only with the System flag.
    QStringList nodes = dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    std::vector<std::pair<int, QString>> numbered;
    for (const QString& n : nodes) {
        bool ok = false;
        // Skips the five letters of "video". Sorting by number puts video2 before video10, which
        // sorting by name would not; names without a plain number are left out.
        int num = n.mid(5).toInt(&ok);
        if (ok) numbered.emplace_back(num, QStringLiteral("/dev/") + n);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<CaptureDevicePtr> out;
    for (const auto& [num, path] : numbered)
        if (auto d = probeV4L2Node(path)) out.push_back(d);
    // External cameras first, then built-in ones.
    std::stable_partition(out.begin(), out.end(), [](const CaptureDevicePtr& d) { return !d->builtIn; });
    return out;
}

// ---- PortAudio microphones --------------------------------------------------

std::mutex& portAudioMutex() {
    static std::mutex m;
    return m;
}

std::vector<CaptureDevicePtr> enumeratePortAudio() {
    std::vector<CaptureDevicePtr> out;
    // Held from initialisation to termination, so that two listings cannot interleave their use of
    // PortAudio.
    std::lock_guard<std::mutex> lock(portAudioMutex());
    routeSoundLibraryMessages();
    // A failed initialisation must not be matched by Pa_Terminate, so this returns before reaching
    // it.
    if (Pa_Initialize() != paNoError) return out;
    static const QRegularExpression hwRe(QStringLiteral("\\(hw:(\\d+),(\\d+)\\)"));
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (!api || api->type != paALSA) continue;
        const QString paName = QString::fromUtf8(info->name);
        // Only the cards' own devices: the plug-ins (default, pulse, dsnoop...) would list each microphone again.
        auto m = hwRe.match(paName);
        if (!m.hasMatch()) continue;
        const int card = m.captured(1).toInt();
        // PortAudio's ALSA names put the card before the first ": ". "USB Mic: USB Audio (hw:1,0)"
        // gives the name "USB Mic" and, through the pattern above, card 1.
        QString cardName = paName.section(QStringLiteral(": "), 0, 0).trimmed();
        if (cardName.isEmpty()) cardName = paName;

        auto dev = std::make_shared<CaptureDevice>();
        dev->mediaType = MediaType::Audio;
        dev->portAudioIndex = i;
        dev->audioSampleRate = info->defaultSampleRate;
        dev->audioChannels = info->maxInputChannels;
        dev->localizedName = cardName;
        const QString usbid = readSysfsText(QStringLiteral("/proc/asound/card%1/usbid").arg(card));
        const QStringList ids = usbid.split(QLatin1Char(':'));
        // ALSA provides usbid for USB cards only, as in "1234:abcd", which yields two four-digit
        // parts and the model "USB Mic:1234:ABCD". For other cards the text is empty and splits
        // into a single part, so they are treated as built in.
        if (ids.size() == 2 && ids[0].size() == 4 && ids[1].size() == 4) {
            dev->modelID = QStringLiteral("%1:%2:%3").arg(cardName, ids[0].toUpper(), ids[1].toUpper());
            dev->uniqueID = QStringLiteral("USBAudio:") + paName;
            dev->builtIn = false;
        } else {
            dev->modelID = QStringLiteral("ALSA:") + cardName;
            dev->uniqueID = QStringLiteral("BuiltInMicrophone:") + paName;
            dev->builtIn = true;
        }
        out.push_back(dev);
    }
    // Balances the Pa_Initialize above. PortAudio counts initialisations, so one held by an audio
    // output stays in force. The info pointers may die here, which is why names were copied into
    // QStrings.
    Pa_Terminate();
    return out;
}

// ---- fakes and the listing cache -------------------------------------------

struct Registry {
    // Guards the fakes, the listing cache and the listeners with their counter. It is not
    // recursive, so no function that locks it may be called while it is held.
    std::mutex mutex;
    std::vector<CaptureDevicePtr> fakes;
    std::map<QString, CaptureDevicePtr> lastListed;  // unique id -> device of the latest listings
    std::map<int, FakeCaptureBackend::RemovalListener> listeners;
    int nextListener = 1;
    // The environment variable is read once, when the registry is first used, and only the exact
    // value "1" counts. setFakesOnly() can change the setting later; being atomic, it needs no
    // lock.
    std::atomic<bool> fakesOnly{[] {
        const char* v = std::getenv("OVERHEAD_CAPTURE_FAKES_ONLY");
        return v && std::strcmp(v, "1") == 0;
    }()};
};
Registry& registry() {
    static Registry* r = new Registry;  // never freed: devices may be read during exit
    return *r;
}

// Must be called without the registry mutex, which it takes to copy the listeners. They run
// unlocked, so they may use the registry themselves. A listener unregistered after the copy was
// taken can still get this one call.
void notifyRemoved(const CaptureDevicePtr& dev) {
    std::vector<FakeCaptureBackend::RemovalListener> listeners;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (const auto& [id, fn] : registry().listeners) listeners.push_back(fn);
    }
    for (const auto& fn : listeners) fn(dev);
}

}  // namespace

bool CaptureDevice::isConnected() const {
    if (!connected_.load()) return false;
    // Real cameras are checked against the file system at each call, so unplugging shows without
    // any event. Fakes are exempt because their node path may be made up; they and the microphones
    // rely on the flag alone.
    if (!isFake && mediaType == MediaType::Video && !nodePath.isEmpty())
        return ::access(nodePath.toLocal8Bit().constData(), F_OK) == 0;
    return true;
}

std::vector<CaptureDevicePtr> CaptureDevice::devicesWithMediaType(MediaType type) {
    std::vector<CaptureDevicePtr> out;
    // Hardware is probed before the lock is taken, so a slow device does not block other users of
    // the registry. Real devices are new objects in each listing; compare them by unique ID, not
    // by pointer.
    if (!registry().fakesOnly.load()) out = type == MediaType::Video ? enumerateV4L2() : enumeratePortAudio();
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::vector<CaptureDevicePtr> fakes;
    for (const auto& f : registry().fakes)
        if (f->mediaType == type) fakes.push_back(f);
    if (type == MediaType::Video) {
        // Keep "external first" across real and fake cameras.
        std::vector<CaptureDevicePtr> merged;
        // The first pass collects external cameras, the second built-in ones, real before fake in
        // each. Real {external A, built-in B} with fake external C gives A, C, B.
        for (int pass = 0; pass < 2; ++pass) {
            const bool wantBuiltIn = pass == 1;
            for (const auto& d : out)
                if (d->builtIn == wantBuiltIn) merged.push_back(d);
            for (const auto& d : fakes)
                if (d->builtIn == wantBuiltIn) merged.push_back(d);
        }
        out = std::move(merged);
    } else {
        out.insert(out.end(), fakes.begin(), fakes.end());
    }
    // Entries are replaced by unique ID and not cleared between listings, so a real device stays
    // available for lookup after it drops out of a later one.
    for (const auto& d : out) registry().lastListed[d->uniqueID] = d;
    return out;
}

CaptureDevicePtr CaptureDevice::deviceWithUniqueID(const QString& uniqueID) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Fakes are searched first, so a fake given the ID of a real device takes its place.
    for (const auto& f : registry().fakes)
        if (f->uniqueID == uniqueID) return f;
    auto it = registry().lastListed.find(uniqueID);
    // A fake found only in the cache is no longer registered, for instance because another took
    // over its fakeID, so it is not returned.
    if (it != registry().lastListed.end() && !it->second->isFake) return it->second;
    return nullptr;
}

namespace FakeCaptureBackend {

// Registers a fake under its fakeID. A fake already using that ID is replaced, marked disconnected
// and reported as removed, as if it had been unplugged.
CaptureDevicePtr addDevice(const FakeCaptureDeviceSetup& setup) {
    auto dev = std::make_shared<CaptureDevice>();
    dev->isFake = true;
    dev->fakeID = setup.fakeID;
    dev->uniqueID = setup.uniqueID.isEmpty() ? QStringLiteral("fake:") + setup.fakeID : setup.uniqueID;
    dev->localizedName = setup.localizedName;
    dev->modelID = setup.modelID;
    dev->mediaType = setup.mediaType;
    dev->builtIn = setup.builtIn;
    dev->nodePath = setup.nodePath;
    dev->hasFocusAuto = setup.hasFocusAuto;
    if (setup.mediaType == MediaType::Audio) {
        dev->audioSampleRate = setup.audioSampleRate;
        dev->audioChannels = setup.audioChannels;
    }
    for (const auto& f : setup.formats) {
        // Each format is copied, so filling in the gaps leaves the caller's setup unchanged.
        // Values the setup does provide are kept.
        auto copy = std::make_shared<CaptureDeviceFormat>(f);
        if (copy->v4l2PixelFormat == 0) copy->v4l2PixelFormat = v4l2PixelFormatForCodeType(copy->codeType);
        if (copy->description.isEmpty()) copy->description = describeFormat(*copy, QStringLiteral("fake"));
        dev->formats.push_back(copy);
    }
    CaptureDevicePtr replaced;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto& fakes = registry().fakes;
        for (auto it = fakes.begin(); it != fakes.end(); ++it) {
            if ((*it)->fakeID == setup.fakeID) {
                replaced = *it;
                fakes.erase(it);
                break;
            }
        }
        fakes.push_back(dev);
    }
    // Reported once the new device is registered and the lock released, so a listener that looks
    // up the same fakeID finds the replacement.
    if (replaced) {
        replaced->setConnected(false);
        notifyRemoved(replaced);
    }
    return dev;
}

void removeDevice(const QString& fakeID) {
    CaptureDevicePtr removed;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto& fakes = registry().fakes;
        for (auto it = fakes.begin(); it != fakes.end(); ++it) {
            if ((*it)->fakeID == fakeID) {
                removed = *it;
                fakes.erase(it);
                break;
            }
        }
        // Also dropped from the listing cache, so the registry keeps no reference to it there. An
        // unknown fakeID changes nothing and notifies nobody.
        if (removed) registry().lastListed.erase(removed->uniqueID);
    }
    if (!removed) return;
    // Cleared before the listeners run, so that they already see the device as disconnected.
    removed->setConnected(false);
    notifyRemoved(removed);
}

void removeAll() {
    std::vector<CaptureDevicePtr> removed;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // The swap empties the registry in one step under the lock, before the first listener
        // hears of a removal.
        removed.swap(registry().fakes);
        for (const auto& d : removed) registry().lastListed.erase(d->uniqueID);
    }
    for (const auto& d : removed) {
        d->setConnected(false);
        notifyRemoved(d);
    }
}

CaptureDevicePtr device(const QString& fakeID) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (const auto& f : registry().fakes)
        if (f->fakeID == fakeID) return f;
    return nullptr;
}

std::vector<CaptureDevicePtr> devices() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Returns a copy of the list, which stays usable after unlocking; the devices themselves are
    // shared.
    return registry().fakes;
}

// Takes effect at the next listing; devices already handed out or cached are not touched.
void setFakesOnly(bool fakesOnly) { registry().fakesOnly.store(fakesOnly); }
bool fakesOnly() { return registry().fakesOnly.load(); }

int addRemovalListener(RemovalListener listener) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // IDs count up from 1 and are not reused after a removal, so an old ID cannot remove a newer
    // listener.
    int id = registry().nextListener++;
    registry().listeners[id] = std::move(listener);
    return id;
}

void removeRemovalListener(int id) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().listeners.erase(id);
}

// Builds a format for a fake device. The description is left for addDevice() to fill in, and a
// code outside the table leaves the V4L2 format at 0.
CaptureDeviceFormat makeFormat(const char (&code)[5], int32_t width, int32_t height, double maxFps, double minFps) {
    CaptureDeviceFormat f;
    f.codeType = fourCC(code);
    f.v4l2PixelFormat = v4l2PixelFormatForCodeType(f.codeType);
    f.width = width;
    f.height = height;
    // A rate of zero or less leaves the format without ranges, and the frame duration getters then
    // return default values.
    if (maxFps > 0 && minFps > 0) {
        // Durations in 1/600 s ticks would lose 1/7 fps etc.; use a per-rate time scale.
        auto duration = [](double fps) {
            // The time scale is the rate times 1000 for a value of 1000: 30 fps becomes 1000/30000
            // s and 29.97 fps becomes 1000/29970 s, which keeps three decimals of the rate.
            const double scaled = fps * 1000.0;
            return MediaTime::make(1000, int32_t(std::llround(scaled)));
        };
        // The highest rate gives the shortest duration, so it fills the minimum, which comes
        // first.
        f.frameRateRanges.push_back({duration(maxFps), duration(minFps)});
    }
    return f;
}

}  // namespace FakeCaptureBackend
