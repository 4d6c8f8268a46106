// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard UVC controls of one USB camera, read once when the controller
// is made (or later, on the camera's queue) and cached; writes update the
// cache and send one SET_CUR. Also the vendor extension-unit commands (lamp,
// one-button auto focus, rotation).

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/EUCommand.h"
#include "av/UvcTransport.h"

struct UVCControlInfo {
    int32_t unit;      // 1 the camera terminal, anything else the processing unit
    int32_t selector;
    int32_t size;      // bytes asked for by GET_CUR/MIN/MAX/DEF
    bool hasMin;
    bool hasMax;
    bool hasDef;
    bool isSigned;
    bool isRelative;
};

// Row order is the read order and the order of the cache records.
enum UVCControlIndex : int {
    kUVCScanningMode, kUVCAutoExposureMode, kUVCAutoExposurePriority, kUVCExposureTime, kUVCIris,
    kUVCAutoFocus, kUVCFocus, kUVCZoom, kUVCPanTilt, kUVCPanTiltRel, kUVCRoll, kUVCRollRel,
    kUVCBacklight, kUVCBright, kUVCContrast, kUVCGain, kUVCPowerLine, kUVCAutoHue, kUVCHue,
    kUVCSaturation, kUVCSharpness, kUVCGamma, kUVCAutoWhiteBalance, kUVCWhiteBalance,
    kUVCControlCount
};

// The 24 rows, built once and never changed.
const UVCControlInfo* UVCControlTable();

struct UVCParam {
    bool supported = false;
    int64_t min = 0;
    int64_t max = 0;
    int64_t val = 0;
    int64_t def = 0;
    int32_t actualSize = 0;  // bytes GET_CUR returned; every SET_CUR of this control sends as many
    const UVCControlInfo* ctrlInfo = nullptr;
};

class UVCController {
public:
    // When the controls are read: while the controller is made, or by a
    // later _populateAllParams (a slow camera answers each in turn; until
    // then every control counts as unsupported). Opening asks the camera nothing.
    enum class Reads { Now, Later };

    // From a capture device's unique identifier (either form described in
    // av/UvcTransport.h); nullptr when it names no USB camera that can
    // be opened.
    static std::shared_ptr<UVCController> initWithDeviceIDString(const QString& uniqueID, Reads reads = Reads::Now);
    static std::shared_ptr<UVCController> initWithDeviceIDString(const std::string& uniqueID, Reads reads = Reads::Now);
    // nullptr when no USB device with this location could be opened.
    static std::shared_ptr<UVCController> initWithLocationID(uint32_t locationID, Reads reads = Reads::Now);
    // Whether a controller could be made, without reading a control.
    static bool canOpenDeviceIDString(const QString& uniqueID);
    ~UVCController();
    UVCController(const UVCController&) = delete;
    UVCController& operator=(const UVCController&) = delete;

    // ---- standard controls (cache reads; writes return 0, or -1 when the
    // camera did not take the value, and then the cache keeps its old value)
    bool autoFocusSupported() const;
    bool autoFocus() const;  // true only for a supported control whose value is 1
    int setAutoFocus(bool on);
    int resetAutoFocus();

    bool focusSupported() const;
    int64_t focus() const;
    int64_t minFocus() const;
    int64_t maxFocus() const;
    int setFocus(int64_t value);
    int resetFocus();

    bool zoomSupported() const;
    int64_t zoom() const;
    int64_t minZoom() const;
    int64_t maxZoom() const;
    int setZoom(int64_t value);

    bool backlightSupported() const;
    int64_t backlight() const;
    int64_t minBacklight() const;
    int64_t maxBacklight() const;
    int setBacklight(int64_t value);
    int resetBacklight();

    bool brightSupported() const;
    int64_t bright() const;
    int64_t minBright() const;
    int64_t maxBright() const;
    int setBright(int64_t value);
    int resetBright();

    bool powerLineSupported() const;
    int64_t powerLine() const;   // 1 = 50 Hz, 2 = 60 Hz
    int setPowerLine(int64_t value);

    // ---- vendor extension unit: each returns the level/code, or -1
    int get_R5N_LampControl();
    int set_R5N_LampControl(int level);
    int set_R5N_OneButtonAF(int value);
    int get_R5N_Rotate();
    int set_R5N_Rotate(int code);

    // ---- what the controller learned
    uint32_t deviceLocationID() const { return deviceLocationID_; }
    uint8_t interfaceNumber() const { return interfaceNumber_; }
    int32_t inputTerminalID() const { return inputTerminalID_; }
    int32_t processingUnitID() const { return processingUnitID_; }
    int32_t extensionUnitID() const { return extensionUnitID_; }
    bool hasInterface() const { return static_cast<bool>(interface_); }
    // Every control's values are in the cache.
    bool controlsRead() const { return controlsRead_.load(); }
    const UVCParam& param(UVCControlIndex index) const { return params_[index]; }

    // ---- request layer
    bool _sendControlRequest(UvcControlRequest& request);
    // Bytes the camera returned (buffer filled), or -1 when the transfer failed.
    int _requestValTypeForControlReturnVal(uint8_t requestCode, const UVCControlInfo& control,
                                           std::vector<uint8_t>* returnVal);
    bool _setBytesSizedToControl(const uint8_t* bytes, int size, const UVCControlInfo& control);
    // Reads every control, one request at a time; each control's values
    // enter the cache together. A `goOn` that turns false, or the calling
    // thread's R5NWaitScope, stops the reads (the controls not read stay
    // unsupported, controlsRead() false).
    void _populateAllParams(const std::function<bool()>& goOn = {});
    void _populateParam(UVCParam& param);
    bool _pushParamToDevice(UVCParam* param);
    int _resetParamToDefault(UVCParam& param);
    int setValForParam(int64_t value, UVCParam& param);

private:
    explicit UVCController(uint32_t locationID);
    uint16_t wIndexForUnit(int unitID) const;
    int writeValue(UVCParam& param, int64_t value);
    int euWrite(EUCommand command, int value);
    int euRead(EUCommand command);

    // Writes run on the camera's queue while the menus read the cache on the
    // main thread, so the two have locks of their own: a reader never waits
    // for the camera. transfer_ keeps one request (or an extension unit's
    // select and read) at a time and is taken first; mutex_ guards params_.
    // Neither is recursive.
    std::mutex transfer_;
    mutable std::mutex mutex_;
    std::unique_ptr<UvcTransport> interface_;
    uint32_t deviceLocationID_ = 0;
    uint8_t interfaceNumber_ = 0;
    int32_t inputTerminalID_ = 1;
    int32_t processingUnitID_ = 2;
    int32_t extensionUnitID_ = -1;
    UVCParam params_[kUVCControlCount];
    std::atomic<bool> controlsRead_{false};
};
