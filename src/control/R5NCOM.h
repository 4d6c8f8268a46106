// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command client of the network cameras: every command is one HTTP GET to
// the camera, every answer a short text body.
//
// Each operation has a writer (R5N_GetLamp, ...) that starts its request and
// returns at once, and a waiting wrapper (GetLamp, ...) that calls the writer
// and waits for that request's own reply. Every request has a time-out and
// completes on failure, so no wrapper waits forever. Getters return the value
// their own reply carried (nothing when the request failed or the reply did
// not carry it, and then the property keeps its last value); setters return
// whether the camera took the command.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control/EUCommand.h"

// The five request paths; plain settings ("CameraCGI" in Settings.plist).
enum class R5NPath { QueryAll, FrameRate, Resolution, VendorControl, StandardControl };

namespace R5NControlID {
inline constexpr uint32_t Brightness = 0x980900;
inline constexpr uint32_t Contrast = 0x980901;
inline constexpr uint32_t Saturation = 0x980902;
inline constexpr uint32_t Hue = 0x980903;
inline constexpr uint32_t PowerLineFrequency = 0x980918;
inline constexpr uint32_t Backlight = 0x98091B;
inline constexpr uint32_t Focus = 0x9A090A;
inline constexpr uint32_t Rotate = euControlID(EUCommand_NetworkRotate);
inline constexpr uint32_t Lamp = euControlID(EUCommand_Lamp);
inline constexpr uint32_t Freeze = euControlID(EUCommand_Freeze);
inline constexpr uint32_t OneTouchAF = euControlID(EUCommand_OneButtonAF);
// Inside the query-all reply each value is tagged with id | (k << 24).
enum QueryKind : uint32_t { Min = 1, Max = 2, Current = 3, Default = 4 };
inline constexpr uint32_t queryAllTag(uint32_t id, QueryKind kind) { return id | (uint32_t(kind) << 24); }
}  // namespace R5NControlID

// Time-outs and the polling step of the waiting wrappers.
inline constexpr std::chrono::milliseconds kR5NAPCheckTimeout{6000};
inline constexpr std::chrono::milliseconds kR5NRequestTimeout{10000};
inline constexpr std::chrono::milliseconds kR5NPollInterval{100};

// Why a request failed, as far as the transport tells.
enum class R5NFailure { None, NoAnswer, Refused };

// One request in flight; the wrapper that started it waits on it alone.
struct R5NRequest {
    std::atomic<bool> done{false};
    std::atomic<bool> ok{false};
    std::atomic<long long> value{0};
    std::atomic<R5NFailure> failure{R5NFailure::None};
    std::mutex m;
    std::condition_variable cv;
    void finish(bool success, long long v);
    // Waits at most `limit`; true when the request finished. Shut-down and
    // the calling thread's R5NWaitScope end the wait early (false).
    bool wait(std::chrono::milliseconds limit);
};
using R5NTicket = std::shared_ptr<R5NRequest>;

// While alive, the waits made on this thread also end once `stop` turns true
// (looked at every poll step): a command chain that was called off stops
// waiting for a camera that does not answer.
class R5NWaitScope {
public:
    explicit R5NWaitScope(std::function<bool()> stop);
    ~R5NWaitScope();
    R5NWaitScope(const R5NWaitScope&) = delete;
    R5NWaitScope& operator=(const R5NWaitScope&) = delete;
    static bool stopped();  // the current thread's scope says stop

private:
    std::function<bool()> stop_;
    R5NWaitScope* outer_;
};

class R5NCOM {
public:
    R5NCOM();
    ~R5NCOM();
    R5NCOM(const R5NCOM&) = delete;
    R5NCOM& operator=(const R5NCOM&) = delete;

    // The instance of the live view; panes make their own with make_shared.
    static std::shared_ptr<R5NCOM> sharedInstance();
    // The configured path text of a request family.
    static QString requestPath(R5NPath path);

    // Value packing of the vendor controls.
    static uint32_t rotateValue(int code);     // (code << 16) | 8 for 1..5, else 8
    static uint32_t lampValue(int level);      // (level << 16) | 9 for 1..3, else 9
    static uint32_t freezeValue(int value);    // 65546 for 1, else 10
    static uint32_t oneTouchAFValue(int value);  // 65550 for 1, else 14
    // The integer between the first "<id>" and the "</id>" after it.
    static std::optional<long long> taggedValue(const std::string& text, uint32_t id);

    void setStr_ip_address(const QString& address);
    QString str_ip_address() const;
    // Time-out of every request but the access-point check.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds requestTimeout() const;

    // ---- waiting wrappers
    int64_t AP_QueryAll();  // the status afterwards: 1 the camera answered, 0 not
    // How many property values the reply carried (0 for an answer without
    // any); none when the camera did not answer (`failure` says how).
    std::optional<int> QueryAllPropertyState(R5NFailure* failure = nullptr);
    std::optional<int> GetFrameRate();
    bool SetResolution(int code);
    std::optional<int> GetRotate();
    bool SetRotate(int code);
    std::optional<int> GetPowerLineFrequency();
    bool SetBrightness(int value);
    std::optional<int> GetBacklight();
    bool SetBacklight(int value);
    std::optional<int> GetLamp();
    bool SetLamp(int level);
    std::optional<int> GetFreeze();
    bool SetFreeze(int value);
    std::optional<int> GetOneTouchAF();
    bool SetOneTouchAF(int value);
    std::optional<int> GetFocus();
    bool SetFocus(int value);

    int64_t GetAPQueryAllStatus() const;
    // Frames per second from the power-line and frame-rate codes; sets nFPS.
    int GetFPS_withPLF_withFR(int powerLine, int frameRate);

    // ---- writers: start the request, return at once
    R5NTicket R5N_AP_QueryAllPropertyState();
    R5NTicket R5N_QueryAllPropertyState();
    R5NTicket R5N_GetFrameRate();
    R5NTicket R5N_SetResolution(int code);
    R5NTicket R5N_GetRotate();
    R5NTicket R5N_SetRotate(int code);
    R5NTicket R5N_GetPowerLineFrequency();
    R5NTicket R5N_SetBrightness(int value);
    R5NTicket R5N_GetBacklight();
    R5NTicket R5N_SetBacklight(int value);
    R5NTicket R5N_GetLamp();
    R5NTicket R5N_SetLamp(int level);
    R5NTicket R5N_GetFreeze();
    R5NTicket R5N_SetFreeze(int value);
    R5NTicket R5N_GetOneTouchAF();
    R5NTicket R5N_SetOneTouchAF(int value);
    R5NTicket R5N_GetFocus();
    R5NTicket R5N_SetFocus(int value);

    // ---- properties (last value read; 0 until then)
    int nMinBrightness() const;
    int nMaxBrightness() const;
    int nBrightness() const;
    int nDefaultBrightness() const;
    int nPowerLineFrequency() const;
    int nBacklightCompensation() const;
    int nMinBacklightCompensation() const;
    int nMaxBacklightCompensation() const;
    int nFrameRate() const;
    int nFPS() const;
    int nRotate() const;
    int nLamp() const;
    int nFreeze() const;
    int nOneTouchAF() const;
    int nFocus() const;

    bool isQueryAllComplete() const;
    bool isFrameRateComplete() const;
    bool isResolutionComplete() const;
    bool isRotateComplete() const;
    bool isPowerLineFrequencyComplete() const;
    bool isBrightnessComplete() const;
    bool isBacklightComplete() const;
    bool isLampComplete() const;
    bool isFreezeComplete() const;
    bool isOneTouchAFComplete() const;
    bool isFocusComplete() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
