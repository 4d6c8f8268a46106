// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/UVCController.h"

#include <algorithm>
#include <cstring>

#include "control/R5NCOM.h"
#include "platform/SysLog.h"

namespace {

// Exchanges control requests with a USB camera and keeps the values of its standard controls in
// params_. A controller is opened by location, then _populateAllParams asks the camera about each
// row of this table and stores the answers, which the getters read without a transfer. Setters
// clamp or choose a value and pass it to writeValue, which updates the cache once the camera has
// accepted it; the extension unit commands bypass the cache. Requests go out through
// _sendControlRequest. Rows match UVCControlIndex by position alone, so a row moved or inserted
// here must move in the enum too.
constexpr UVCControlInfo kTable[kUVCControlCount] = {
    // unit, selector, size, hasMin, hasMax, hasDef, isSigned, isRelative
    {1, 0x01, 1, false, false, false, false, false},  // scanningMode
    {1, 0x02, 1, false, false, true, false, false},   // autoExposureMode
    {1, 0x03, 1, false, false, false, false, false},  // autoExposurePriority
    {1, 0x04, 4, true, true, true, false, false},     // exposureTime
    {1, 0x09, 2, true, true, true, false, false},     // iris
    {1, 0x08, 1, false, false, true, false, false},   // autoFocus
    {1, 0x06, 2, true, true, true, false, false},     // focus
    {1, 0x0B, 2, true, true, true, false, false},     // zoom
    {1, 0x0D, 8, true, true, true, true, false},      // panTilt
    {1, 0x0E, 1, true, true, true, true, true},       // panTiltRel
    {1, 0x0F, 2, true, true, true, true, false},      // roll
    {1, 0x10, 1, true, true, true, true, true},       // rollRel
    {2, 0x01, 2, true, true, true, false, false},     // backlight
    {2, 0x02, 2, true, true, true, true, false},      // bright
    {2, 0x03, 2, true, true, true, false, false},     // contrast
    {2, 0x04, 2, true, true, true, false, false},     // gain
    {2, 0x05, 2, true, true, true, false, false},     // powerLine
    {2, 0x10, 2, false, false, true, false, false},   // autoHue
    {2, 0x06, 2, true, true, true, true, false},      // hue
    {2, 0x07, 2, true, true, true, false, false},     // saturation
    {2, 0x08, 2, true, true, true, false, false},     // sharpness
    {2, 0x09, 2, true, true, true, false, false},     // gamma
    {2, 0x0B, 1, false, false, true, false, false},   // autoWhiteBalance
    {2, 0x0A, 4, true, true, true, false, false},     // whiteBalance
};

using Lock = std::lock_guard<std::mutex>;

// The -1 in actualSize is what blocks writes, because _pushParamToDevice refuses a size of 0 or
// less. The named getters do not show the other -1 values: the UVC_ macros turn an unsupported
// control into 0.
void markUnsupported(UVCParam& p) {
    p.supported = false;
    p.min = p.max = p.val = p.def = -1;
    p.actualSize = -1;
}

}  // namespace

const UVCControlInfo* UVCControlTable() { return kTable; }

// ---- creation ---------------------------------------------------------------

std::shared_ptr<UVCController> UVCController::initWithDeviceIDString(const QString& uniqueID, Reads reads) {
    // Only a null string stops here; an empty but non-null one goes on to the location lookup.
    if (uniqueID.isNull()) return nullptr;
    return initWithDeviceIDString(uniqueID.toStdString(), reads);
}

std::shared_ptr<UVCController> UVCController::initWithDeviceIDString(const std::string& uniqueID, Reads reads) {
    const uint32_t location = uvcLocationIDForUniqueID(uniqueID);
    if (location == 0) return nullptr;
    return initWithLocationID(location, reads);
}

bool UVCController::canOpenDeviceIDString(const QString& uniqueID) {
    // This really opens the device. The temporary controller dies at the end of the expression,
    // and its destructor closes the interface again.
    return initWithDeviceIDString(uniqueID, Reads::Later) != nullptr;
}

UVCController::UVCController(uint32_t locationID) : deviceLocationID_(locationID) {
    // Gives each record its unit and selector before anything is read. Until the reads, actualSize
    // stays 0, so writes fail with -1.
    for (int k = 0; k < kUVCControlCount; ++k) params_[k].ctrlInfo = &kTable[k];
}

std::shared_ptr<UVCController> UVCController::initWithLocationID(uint32_t locationID, Reads reads) {
    std::optional<UvcDevice> device = uvcBackend()->openDevice(locationID);
    if (!device) {
        SysLogf("\t\tERR: couldn't create CameraController with locationID %d, %X", static_cast<int>(locationID),
                locationID);
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<UVCController> c(new UVCController(locationID));
    const UvcDescriptorInfo& units = device->descriptors;
    c->inputTerminalID_ = units.inputTerminalID;
    c->processingUnitID_ = units.processingUnitID;
    c->extensionUnitID_ = units.extensionUnitID;
    c->interface_ = std::move(device->transport);
    // Without a transport the controller is still returned: interfaceNumber_ stays 0,
    // hasInterface() is false and each request fails in _sendControlRequest.
    if (c->interface_) c->interfaceNumber_ = c->interface_->interfaceNumber();
    if (reads == Reads::Now) c->_populateAllParams();
    return c;
}

UVCController::~UVCController() {
    if (interface_) interface_->close();
}

// ---- request layer ------------------------------------------------------------

uint16_t UVCController::wIndexForUnit(int unitID) const {
    // The unit goes in the high byte and the interface in the low byte: unit 2 on interface 1
    // gives 0x0201.
    return static_cast<uint16_t>(((unitID << 8) | interfaceNumber_) & 0xFFFF);
}

bool UVCController::_sendControlRequest(UvcControlRequest& request) {
    // Cleared ahead of the early returns, so a refused request does not carry a count from an
    // earlier use.
    request.bytesDone = 0;
    // A command of a camera queue that was called off sends nothing more.
    if (R5NWaitScope::stopped()) return false;
    if (!interface_) {
        SysLog("CameraControl Error: No interface to send request");
        return false;
    }
    return interface_->controlRequest(request);
}

int UVCController::_requestValTypeForControlReturnVal(uint8_t requestCode, const UVCControlInfo& control,
                                                      std::vector<uint8_t>* returnVal) {
    // GET_INFO answers with one byte of capability flags, whatever the size of the control's
    // value.
    const uint16_t length = requestCode == uvc::GET_INFO ? 1 : static_cast<uint16_t>(control.size);
    std::vector<uint8_t> buffer(length, 0);
    UvcControlRequest r;
    r.bmRequestType = uvc::kRequestTypeGet;
    r.bRequest = requestCode;
    // The selector belongs in the high byte: 0x06 becomes 0x0600.
    r.wValue = static_cast<uint16_t>(control.selector << 8);
    r.wIndex = wIndexForUnit(control.unit == 1 ? inputTerminalID_ : processingUnitID_);
    r.wLength = length;
    r.data = buffer.data();
    const bool ok = _sendControlRequest(r);
    // The count is capped at the buffer length, so the resize below can only shrink the buffer.
    const int done = ok ? static_cast<int>(std::min<uint32_t>(r.bytesDone, length)) : -1;
    if (returnVal) {
        // A transfer that succeeds with no data returns 0 and leaves the vector empty, as a failed
        // one does. Callers must therefore test for <= 0 before they touch the first byte.
        if (done > 0) {
            buffer.resize(done);
            *returnVal = std::move(buffer);
        } else {
            returnVal->clear();
        }
    }
    return done;
}

bool UVCController::_setBytesSizedToControl(const uint8_t* bytes, int size, const UVCControlInfo& control) {
    std::vector<uint8_t> buffer(bytes, bytes + size);
    UvcControlRequest r;
    r.bmRequestType = uvc::kRequestTypeSet;
    r.bRequest = uvc::SET_CUR;
    r.wValue = static_cast<uint16_t>(control.selector << 8);
    r.wIndex = wIndexForUnit(control.unit == 1 ? inputTerminalID_ : processingUnitID_);
    // The length is the caller's size, not control.size: _pushParamToDevice passes the count that
    // GET_CUR returned. `bytes` must hold at least that many.
    r.wLength = static_cast<uint16_t>(size);
    r.data = buffer.data();
    return _sendControlRequest(r);
}

// ---- reading --------------------------------------------------------------------

void UVCController::_populateAllParams(const std::function<bool()>& goOn) {
    // Called off, the reads stop, and one cut short is not kept.
    const auto stopped = [&] { return R5NWaitScope::stopped() || (goOn && !goOn()); };
    for (int k = 0; k < kUVCControlCount; ++k) {
        if (stopped()) return;
        UVCParam read;
        read.ctrlInfo = &kTable[k];
        {
            // transfer_ is held for one control, at most five requests, and released before the
            // next, so a write from another thread need not wait for the whole table.
            Lock transfer(transfer_);
            _populateParam(read);
        }
        // Checked again because a stop during the requests makes them fail, and _populateParam
        // would then have marked a working control as unsupported. Returning here discards that
        // record.
        if (stopped()) return;
        Lock cache(mutex_);
        params_[k] = read;
    }
    // Reached only after a pass through the whole table. Controls found to be unsupported count as
    // read too.
    controlsRead_ = true;
}

void UVCController::_populateParam(UVCParam& p) {
    const UVCControlInfo& info = *p.ctrlInfo;
    std::vector<uint8_t> bytes;
    // Bits 0 and 1 of the GET_INFO byte say that the control can be read and set. Both are
    // required, so a read-only control (0x01) counts as unsupported.
    if (_requestValTypeForControlReturnVal(uvc::GET_INFO, info, &bytes) <= 0 || (bytes[0] & 0x03) != 0x03) {
        markUnsupported(p);
        return;
    }
    p.supported = true;
    // Values here are decoded and sent as at most 4 bytes, so the 8-byte panTilt row ends up
    // unsupported. The check must stay ahead of the masks: with size 8 the shift by 64 would be
    // undefined.
    if (info.size > 4 || info.size < 1) {
        markUnsupported(p);
        return;
    }
    const uint64_t valueMask = info.size == 4 ? 0xFFFFFFFFull : ((1ull << (8 * info.size)) - 1);
    const uint64_t signBit = info.isSigned ? (1ull << (8 * info.size - 1)) : 0;
    const uint64_t magnitudeMask = info.isSigned ? ((signBit - 1) & valueMask) : valueMask;
    // Assembles little-endian bytes and extends the sign by hand. For a signed 2-byte control, F6
    // FF gives 0xFFF6; bit 15 is set, so the bits above the mask are filled and the result is -10.
    // For an unsigned control signBit is 0, the test never succeeds, and the same bytes give
    // 65526.
    auto decode = [&](const std::vector<uint8_t>& b) {
        uint64_t word = 0;
        for (size_t i = 0; i < b.size() && i < 8; ++i) word |= uint64_t(b[i]) << (8 * i);
        if (word & signBit) return static_cast<int64_t>(word | ~valueMask);
        return static_cast<int64_t>(word & magnitudeMask);
    };

    const int got = _requestValTypeForControlReturnVal(uvc::GET_CUR, info, &bytes);
    if (got <= 0) {
        markUnsupported(p);
        return;
    }
    p.actualSize = got;
    p.val = decode(bytes);

    struct { bool wanted; uint8_t code; int64_t* out; } extra[] = {
        {info.hasMin, uvc::GET_MIN, &p.min}, {info.hasMax, uvc::GET_MAX, &p.max}, {info.hasDef, uvc::GET_DEF, &p.def}};
    for (const auto& e : extra) {
        if (!e.wanted) continue;
        // One missing limit or default drops the control altogether, even though its current value
        // was read, because setValForParam and _resetParamToDefault rely on these fields. Limits
        // the table does not ask for keep their initial 0.
        if (_requestValTypeForControlReturnVal(e.code, info, &bytes) <= 0) {
            markUnsupported(p);
            return;
        }
        *e.out = decode(bytes);
    }
}

// ---- writing --------------------------------------------------------------------

bool UVCController::_pushParamToDevice(UVCParam* p) {
    // Takes no lock itself. writeValue passes a private copy, so the cache is not touched during
    // the transfer.
    if (!p || !p->ctrlInfo || p->actualSize <= 0) return false;
    const int size = std::min(p->actualSize, 4);
    // Narrowing to 32 bits keeps the two's complement pattern, the reverse of decode: -10 becomes
    // 0xFFFFFFF6, and a 2-byte control sends F6 FF.
    const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(p->val));
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    return _setBytesSizedToControl(bytes, size, *p->ctrlInfo);
}

// Sends `value`; the cache takes it once the camera did, so readers never
// see a value the camera does not have. Runs under transfer_.
int UVCController::writeValue(UVCParam& p, int64_t value) {
    UVCParam sent;
    {
        // mutex_ is held only for the copy and later for the store, not during the transfer, so
        // getters do not wait on the camera.
        Lock cache(mutex_);
        sent = p;
    }
    sent.val = value;
    if (!_pushParamToDevice(&sent)) return -1;
    Lock cache(mutex_);
    p.val = value;
    return 0;
}

int UVCController::setValForParam(int64_t value, UVCParam& p) {
    Lock transfer(transfer_);
    int64_t clamped = 0;
    {
        Lock cache(mutex_);
        // With a range of 0 to 100, 130 is sent as 100. An unsupported control gives -1 here, but
        // its actualSize then makes writeValue fail before anything is sent.
        clamped = std::min(std::max(value, p.min), p.max);
    }
    return writeValue(p, clamped);
}

int UVCController::_resetParamToDefault(UVCParam& p) {
    Lock transfer(transfer_);
    int64_t byDefault = 0;
    {
        Lock cache(mutex_);
        // The default goes out unclamped, just as the camera reported it.
        byDefault = p.def;
    }
    return writeValue(p, byDefault);
}

// ---- accessors --------------------------------------------------------------------

#define UVC_VALUE(p) ((p).supported ? (p).val : 0)
// These macros take no lock; the getter using them must already hold mutex_.
#define UVC_MIN(p) ((p).supported ? (p).min : 0)
#define UVC_MAX(p) ((p).supported ? (p).max : 0)

bool UVCController::autoFocusSupported() const { Lock lock(mutex_); return params_[kUVCAutoFocus].supported; }
bool UVCController::autoFocus() const {
    Lock lock(mutex_);
    return params_[kUVCAutoFocus].supported && params_[kUVCAutoFocus].val == 1;
}
int UVCController::setAutoFocus(bool on) {
    Lock transfer(transfer_);
    // Goes around setValForParam on purpose: the table asks for no limits for auto focus, so min
    // and max are both 0 and clamping would turn 1 into 0.
    return writeValue(params_[kUVCAutoFocus], on ? 1 : 0);
}
int UVCController::resetAutoFocus() { return _resetParamToDefault(params_[kUVCAutoFocus]); }

bool UVCController::focusSupported() const { Lock lock(mutex_); return params_[kUVCFocus].supported; }
int64_t UVCController::focus() const { Lock lock(mutex_); return UVC_VALUE(params_[kUVCFocus]); }
int64_t UVCController::minFocus() const { Lock lock(mutex_); return UVC_MIN(params_[kUVCFocus]); }
int64_t UVCController::maxFocus() const { Lock lock(mutex_); return UVC_MAX(params_[kUVCFocus]); }
int UVCController::setFocus(int64_t v) { return setValForParam(v, params_[kUVCFocus]); }
int UVCController::resetFocus() { return _resetParamToDefault(params_[kUVCFocus]); }

bool UVCController::zoomSupported() const { Lock lock(mutex_); return params_[kUVCZoom].supported; }
int64_t UVCController::zoom() const { Lock lock(mutex_); return UVC_VALUE(params_[kUVCZoom]); }
int64_t UVCController::minZoom() const { Lock lock(mutex_); return UVC_MIN(params_[kUVCZoom]); }
int64_t UVCController::maxZoom() const { Lock lock(mutex_); return UVC_MAX(params_[kUVCZoom]); }
int UVCController::setZoom(int64_t v) { return setValForParam(v, params_[kUVCZoom]); }

bool UVCController::backlightSupported() const { Lock lock(mutex_); return params_[kUVCBacklight].supported; }
int64_t UVCController::backlight() const { Lock lock(mutex_); return UVC_VALUE(params_[kUVCBacklight]); }
int64_t UVCController::minBacklight() const { Lock lock(mutex_); return UVC_MIN(params_[kUVCBacklight]); }
int64_t UVCController::maxBacklight() const { Lock lock(mutex_); return UVC_MAX(params_[kUVCBacklight]); }
int UVCController::setBacklight(int64_t v) { return setValForParam(v, params_[kUVCBacklight]); }
int UVCController::resetBacklight() { return _resetParamToDefault(params_[kUVCBacklight]); }

bool UVCController::brightSupported() const { Lock lock(mutex_); return params_[kUVCBright].supported; }
int64_t UVCController::bright() const { Lock lock(mutex_); return UVC_VALUE(params_[kUVCBright]); }
int64_t UVCController::minBright() const { Lock lock(mutex_); return UVC_MIN(params_[kUVCBright]); }
int64_t UVCController::maxBright() const { Lock lock(mutex_); return UVC_MAX(params_[kUVCBright]); }
int UVCController::setBright(int64_t v) { return setValForParam(v, params_[kUVCBright]); }
int UVCController::resetBright() { return _resetParamToDefault(params_[kUVCBright]); }

bool UVCController::powerLineSupported() const { Lock lock(mutex_); return params_[kUVCPowerLine].supported; }
int64_t UVCController::powerLine() const { Lock lock(mutex_); return UVC_VALUE(params_[kUVCPowerLine]); }
// The limits have no getters for this control, but the value is still clamped to the range the
// camera gave.
int UVCController::setPowerLine(int64_t v) { return setValForParam(v, params_[kUVCPowerLine]); }

// ---- vendor extension unit ----------------------------------------------------------

int UVCController::euWrite(EUCommand command, int value) {
    Lock transfer(transfer_);
    auto block = euWriteBlock(command, value);
    UvcControlRequest r;
    r.bmRequestType = uvc::kRequestTypeSet;
    r.bRequest = uvc::SET_CUR;
    r.wValue = static_cast<uint16_t>(kEUControlSelector << 8);
    r.wIndex = wIndexForUnit(extensionUnitID_);
    r.wLength = kEUBlockLength;
    r.data = block.data();
    if (!_sendControlRequest(r)) return -1;
    // The result is the low byte of what was sent, not something read back; 0 to 127 come back
    // unchanged.
    return static_cast<int8_t>(value & 0xFF);
}

int UVCController::euRead(EUCommand command) {
    Lock transfer(transfer_);  // the select and the read belong together
    auto select = euReadSelectBlock(command);
    UvcControlRequest w;
    w.bmRequestType = uvc::kRequestTypeSet;
    w.bRequest = uvc::SET_CUR;
    w.wValue = static_cast<uint16_t>(kEUControlSelector << 8);
    w.wIndex = wIndexForUnit(extensionUnitID_);
    w.wLength = kEUBlockLength;
    w.data = select.data();
    if (!_sendControlRequest(w)) return -1;

    std::array<uint8_t, 4> reply{0, 0, 0, 0};
    // The copy keeps the selector, unit and length of the select request, so `reply` must have
    // room for kEUBlockLength bytes.
    UvcControlRequest r = w;
    r.bmRequestType = uvc::kRequestTypeGet;
    r.bRequest = uvc::GET_CUR;
    r.data = reply.data();
    r.bytesDone = 0;
    if (!_sendControlRequest(r)) return -1;
    // The answer is the third byte of the reply, taken as signed: 0x02 gives 2.
    return static_cast<int8_t>(reply[2]);
}

int UVCController::get_R5N_LampControl() { return euRead(EUCommand_Lamp); }
int UVCController::set_R5N_LampControl(int level) { return euWrite(EUCommand_Lamp, level); }
int UVCController::set_R5N_OneButtonAF(int value) { return euWrite(EUCommand_OneButtonAF, value); }
int UVCController::get_R5N_Rotate() { return euRead(EUCommand_Rotate); }
int UVCController::set_R5N_Rotate(int code) { return euWrite(EUCommand_Rotate, code); }
