// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/R5NCOM.h"


#include <QVariant>

#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "platform/Dispatch.h"
#include "platform/HttpGet.h"
#include "platform/Plist.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "platform/UdpSocket.h"

// ---- one request ------------------------------------------------------------

void R5NRequest::finish(bool success, long long v) {
    {
        // The result is written under the mutex that wait() holds while it tests done, so a reply
        // cannot slip in between that test and the start of the sleep and leave the waiter asleep
        // until the next poll step.
        std::lock_guard lock(m);
        // The first call wins. A reply handler may finish the request with its value, and the
        // general finish(false, 0) that startRequest makes afterwards then changes nothing.
        if (done) return;
        value = v;
        ok = success;
        done = true;
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex at once.
    cv.notify_all();
}

namespace {
// The innermost scope of this thread, null when there is none. Being thread-local, a scope has no
// effect on waits made by other threads.
thread_local R5NWaitScope* t_waitScope = nullptr;
}  // namespace

// Scopes form a stack: the new one remembers the one it covers and becomes the thread's innermost.
R5NWaitScope::R5NWaitScope(std::function<bool()> stop) : stop_(std::move(stop)), outer_(t_waitScope) {
    t_waitScope = this;
}

// Puts the covered scope back. Scopes must therefore end in reverse order and on the thread that
// made them, or the chain would point at a dead object.
R5NWaitScope::~R5NWaitScope() { t_waitScope = outer_; }

bool R5NWaitScope::stopped() {
    // Walks from the innermost scope outwards, so a call-off of an outer chain also ends waits
    // made inside a nested scope. An empty stop function counts as not stopped.
    for (const R5NWaitScope* s = t_waitScope; s; s = s->outer_)
        if (s->stop_ && s->stop_()) return true;
    return false;
}

// A request that is already done returns true without looking at the limit, the shut-down or the
// scopes. Stop functions are called here with the request's mutex held, so they must not finish or
// wait on this same request.
bool R5NRequest::wait(std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m);
    // Looks again every poll step; a reply wakes the wait at once.
    while (!done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || isShuttingDown() || R5NWaitScope::stopped()) break;
        // Sleeps for the poll step or for what is left, whichever is shorter: with 30 ms to go it
        // sleeps 30 ms, not 100. A spurious wake-up only leads to another look at done.
        cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kR5NPollInterval, deadline - now));
    }
    // Read under the lock, and still false when the loop was left early. The request itself goes
    // on, and its reply can still update the shared state later.
    return done;
}

// ---- state shared with the reply handlers -------------------------------------

struct R5NCOM::State {
    // Guards ip, which is a string and cannot be an atomic like the other members.
    mutable std::mutex ipMutex;
    QString ip;
    // Kept in milliseconds as a plain number so that it can be atomic; it is read anew when a
    // request starts.
    std::atomic<long long> timeoutMs{kR5NRequestTimeout.count()};

    // Each value is atomic by itself, but not as a group: a reader taking minimum, maximum and
    // current one after another may see a mix of two replies.
    std::atomic<int> nMinBrightness{0}, nMaxBrightness{0}, nBrightness{0}, nDefaultBrightness{0};
    std::atomic<int> nPowerLineFrequency{0}, nBacklightCompensation{0};
    std::atomic<int> nMinBacklightCompensation{0}, nMaxBacklightCompensation{0};
    std::atomic<int> nFrameRate{0}, nFPS{0}, nRotate{0}, nLamp{0}, nFreeze{0}, nOneTouchAF{0}, nFocus{0};
    // -1 while AP_QueryAll waits, 1 once the camera answered, 0 when it did not or was never
    // asked.
    std::atomic<int64_t> nAPQueryAllStatus{0};

    // startRequest clears the flag of its operation and the reply handler sets it. A getter and a
    // setter of the same property share one flag, as do the two query-all requests.
    std::atomic<bool> isQueryAllComplete{false}, isFrameRateComplete{false}, isResolutionComplete{false},
        isRotateComplete{false}, isPowerLineFrequencyComplete{false}, isBrightnessComplete{false},
        isBacklightComplete{false}, isLampComplete{false}, isFreezeComplete{false}, isOneTouchAFComplete{false},
        isFocusComplete{false};
};

namespace {

using State = R5NCOM::State;
using Reply = std::function<void(State&, const HttpResult&, R5NRequest&)>;

// Longer than any request's own time-out: a wrapper still returns if a
// completion were ever lost.
constexpr std::chrono::milliseconds kWaitMargin{5000};

// True for an answer with a status below 400. An HTTP error page is thus never parsed for values,
// nor taken as a successful set.
bool replied(const HttpResult& r) { return r.ok && r.status < 400; }

// The transport's code of a camera address where nothing takes the connection.
constexpr int kConnectionRefused = 7;

QString replyText(const HttpResult& r) { return QString::fromUtf8(r.body.data(), qsizetype(r.body.size())); }

// Names the entry of a path inside the "CameraCGI" settings. A value outside the enum gives a null
// string.
QString pathKey(R5NPath path) {
    switch (path) {
    case R5NPath::QueryAll: return "QueryAllPath";
    case R5NPath::FrameRate: return "FrameRatePath";
    case R5NPath::Resolution: return "ResolutionPath";
    case R5NPath::VendorControl: return "VendorControlPath";
    case R5NPath::StandardControl: return "StandardControlPath";
    }
    return {};
}

const QVariantMap& factoryPaths() {
    // Read once, on first use; the initialisation of a local static is thread-safe, so requests
    // from several threads may come here together. Later changes of the factory file are not seen
    // by this process.
    static const QVariantMap paths = [] {
        QVariant root;
        readPlistFile(factorySettingsPath(), &root);
        // A root that is not a map turns into an empty one, and requestPath then gives an empty
        // path instead of failing.
        return root.toMap().value("CameraCGI").toMap();
    }();
    return paths;
}

// The one way by which all the writers send. It always returns a ticket, and where nothing can be
// sent that ticket is already finished, so callers wait on it the same way in both cases.
R5NTicket startRequest(const std::shared_ptr<State>& st, R5NPath path, const std::string& suffix,
                       std::chrono::milliseconds timeout, std::atomic<bool>* flag, Reply onReply) {
    auto ticket = std::make_shared<R5NRequest>();
    // Cleared before anything is sent; a completion that came first would otherwise have its flag
    // wiped.
    if (flag) flag->store(false);
    QString ip;
    {
        std::lock_guard lock(st->ipMutex);
        // Copied under the lock, so a change of address meanwhile affects later requests and not
        // this one.
        ip = st->ip;
    }
    // Holds the state and the ticket by shared pointer, so a reply that comes after the R5NCOM is
    // gone, or after the waiter gave up, still has valid memory to write to. The handler must not
    // keep references to its arguments.
    auto complete = [st, ticket, onReply](const HttpResult& r) {
        if (!r.ok)
            ticket->failure = r.errorCode == kConnectionRefused ? R5NFailure::Refused : R5NFailure::NoAnswer;
        else if (r.status >= 400)
            ticket->failure = R5NFailure::Refused;
        onReply(*st, r, *ticket);
        ticket->finish(false, 0);  // no-op when the handler already finished it
    };
    // A chain that was called off sends nothing more.
    if (R5NWaitScope::stopped()) {
        HttpResult none;
        none.errorCode = -1;
        none.errorText = "called off";
        complete(none);
        return ticket;
    }
    // Without a usable address the request is completed on the spot, so the caller does not sit
    // through a time-out.
    if (!isDottedIPv4(ip)) {
        HttpResult bad;
        bad.errorCode = -1;
        bad.errorText = "no camera address";
        complete(bad);
        return ticket;
    }
    // The parts are joined with nothing in between, so the configured path has to bring its
    // leading slash and whatever must stand before "id=". Only the resolution request brings its
    // own question mark, in the suffix.
    const std::string url = "http://" + ip.toStdString() + R5NCOM::requestPath(path).toStdString() + suffix;
    HttpGet(url, timeout, complete);
    return ticket;
}

// Ids and values travel in decimal: Lamp is 9 << 16, sent as "id=589824", and setting level 2 adds
// ",value=131081", which is (2 << 16) | 9.
std::string idSuffix(uint32_t id) { return formatString("id=%u", id); }
std::string idValueSuffix(uint32_t id, uint32_t value) { return formatString("id=%u,value=%u", id, value); }

std::optional<int> valueOf(const R5NTicket& t, std::chrono::milliseconds timeout) {
    // With the default time-out this waits up to 10000 + 5000 = 15000 ms, so the transport's own
    // time-out normally comes first. An unfinished request and a failed one both give nothing.
    if (!t->wait(timeout + kWaitMargin) || !t->ok) return std::nullopt;
    return static_cast<int>(t->value.load());
}

bool okOf(const R5NTicket& t, std::chrono::milliseconds timeout) { return t->wait(timeout + kWaitMargin) && t->ok; }

// A get whose reply carries the value tagged with its id.
Reply taggedReply(uint32_t id, std::atomic<int> State::*property, std::atomic<bool> State::*flag,
                  std::function<void(const QString&)> beforeParse = {}, const char* logFormat = nullptr) {
    // Captures by copy, since the handler runs after taggedReply has returned.
    return [=](State& s, const HttpResult& r, R5NRequest& t) {
        if (replied(r)) {
            if (beforeParse) beforeParse(replyText(r));
            // Without the tag the ticket is left open here, and startRequest's completion finishes
            // it as failed. The property keeps its last value.
            if (auto v = R5NCOM::taggedValue(r.body, id)) {
                const int value = static_cast<int>(*v);
                (s.*property).store(value);
                if (logFormat) SysLogf(logFormat, value);
                // Comes after the property is stored, so a woken caller already finds the new
                // value in the property too.
                t.finish(true, value);
            }
        }
        (s.*flag).store(true);
    };
}

// A set whose reply is only checked for having arrived.
Reply setReply(std::atomic<bool> State::*flag, std::function<void(const QString&)> log = {}) {
    return [=](State& s, const HttpResult& r, R5NRequest& t) {
        // Logs failed replies as well, with whatever body they carry.
        if (log) log(replyText(r));
        // A set does not touch the stored property; it takes a get afterwards to bring the
        // property up to date.
        if (replied(r)) t.finish(true, 0);
        (s.*flag).store(true);
    };
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

R5NCOM::R5NCOM() : state_(std::make_shared<State>()) {}
// Does not cancel requests under way: their completions hold their own reference to the state and
// still finish their tickets.
R5NCOM::~R5NCOM() = default;

std::shared_ptr<R5NCOM> R5NCOM::sharedInstance() {
    // Made on first use, thread-safely. Callers share ownership, so a copy they hold stays valid
    // by itself.
    static const std::shared_ptr<R5NCOM> instance = std::make_shared<R5NCOM>();
    return instance;
}

// Looked up for each request, so a changed setting takes effect with the next one.
QString R5NCOM::requestPath(R5NPath path) {
    const QString key = pathKey(path);
    if (gv().plistSettingsData()) {
        const QString fromStore = settingValue({"CameraCGI", key});
        // Only a null result falls back to the factory path; an entry that is present but empty is
        // used as it stands.
        if (!fromStore.isNull()) return fromStore;
    }
    return factoryPaths().value(key).toString();
}

// An unknown code is sent as 0 and not rejected. Code 3 gives (3 << 16) | 8 = 196616, while code 6
// gives 8, the same as code 0.
uint32_t R5NCOM::rotateValue(int code) {
    return (code >= 1 && code <= 5) ? euPackedValue(EUCommand_NetworkRotate, uint32_t(code))
                                    : euPackedValue(EUCommand_NetworkRotate, 0);
}
uint32_t R5NCOM::lampValue(int level) {
    return (level >= 1 && level <= 3) ? euPackedValue(EUCommand_Lamp, uint32_t(level)) : euPackedValue(EUCommand_Lamp, 0);
}
// Anything but 1 counts as 0, so 2 does not switch the freeze on.
uint32_t R5NCOM::freezeValue(int value) { return euPackedValue(EUCommand_Freeze, value == 1 ? 1 : 0); }
uint32_t R5NCOM::oneTouchAFValue(int value) { return euPackedValue(EUCommand_OneButtonAF, value == 1 ? 1 : 0); }

// The id is matched in decimal. With id 589824 the text "<589824>2</589824>" has its value from
// position 8 to 9, which gives 2. A missing opening or closing tag gives nothing.
std::optional<long long> R5NCOM::taggedValue(const std::string& text, uint32_t id) {
    const std::string open = formatString("<%u>", id);
    const std::string close = formatString("</%u>", id);
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::nullopt;
    const size_t from = start + open.size();
    // The search starts behind the opening tag, so a stray closing tag earlier in the text is not
    // matched.
    const size_t end = text.find(close, from);
    if (end == std::string::npos) return std::nullopt;
    return integerValue(text.substr(from, end - from));
}

// The properties read from the previous address are kept until new replies replace them.
void R5NCOM::setStr_ip_address(const QString& address) {
    std::lock_guard lock(state_->ipMutex);
    state_->ip = address;
}

QString R5NCOM::str_ip_address() const {
    std::lock_guard lock(state_->ipMutex);
    return state_->ip;
}

// Requests already started keep the time-out they were given.
void R5NCOM::setRequestTimeout(std::chrono::milliseconds timeout) { state_->timeoutMs = timeout.count(); }
std::chrono::milliseconds R5NCOM::requestTimeout() const { return std::chrono::milliseconds(state_->timeoutMs.load()); }

// ---- writers -------------------------------------------------------------------------

R5NTicket R5NCOM::R5N_AP_QueryAllPropertyState() {
    SysLog("<* * AP Mode connect check... * *>");
    // Uses its own shorter time-out, which setRequestTimeout does not change.
    return startRequest(state_, R5NPath::QueryAll, "", kR5NAPCheckTimeout, &state_->isQueryAllComplete,
                        [](State& s, const HttpResult& r, R5NRequest& t) {
                            // Only a failed transport counts as no answer. A status such as 404
                            // still proves that something answers at the address, so it gives
                            // status 1.
                            if (!r.ok) {
                                SysLogf("<* * Error code:%ld * *>", long(r.errorCode));
                                s.nAPQueryAllStatus = 0;
                                t.finish(false, 0);
                                return;
                            }
                            SysLog(QString("<* CGI:%1 *>").arg(replyText(r)));
                            s.isQueryAllComplete = true;
                            s.nAPQueryAllStatus = 1;
                            t.finish(true, 1);
                        });
}

R5NTicket R5NCOM::R5N_QueryAllPropertyState() {
    return startRequest(
        state_, R5NPath::QueryAll, "", requestTimeout(), &state_->isQueryAllComplete,
        [](State& s, const HttpResult& r, R5NRequest& t) {
            using namespace R5NControlID;
            // Leaves without finishing the ticket, which startRequest then does with false.
            // isQueryAllComplete stays false, unlike the flags of the other operations, which are
            // set after a failure too.
            if (!replied(r)) {
                const QString why = r.ok ? QString("HTTP status %1").arg(r.status) : QString::fromStdString(r.errorText);
                SysLog(QString("<* ** Error:%1 ** *>").arg(why));
                return;
            }
            // Pairs each tag with the property it fills. The kind sits above the id's bits: the
            // current brightness is 0x980900 | (3 << 24) = 0x3980900, looked for as "<60295424>".
            struct { uint32_t tag; std::atomic<int>* out; } fields[] = {
                {queryAllTag(Brightness, Min), &s.nMinBrightness},
                {queryAllTag(Brightness, Max), &s.nMaxBrightness},
                {queryAllTag(Brightness, Current), &s.nBrightness},
                {queryAllTag(Brightness, Default), &s.nDefaultBrightness},
                {queryAllTag(PowerLineFrequency, Current), &s.nPowerLineFrequency},
            };
            int found = 0;
            for (auto& f : fields)
                if (auto v = taggedValue(r.body, f.tag)) {
                    // Fields are taken one by one, so a partial reply updates what it carries and
                    // leaves the rest.
                    f.out->store(static_cast<int>(*v));
                    ++found;
                }
            // The camera answered: without values the ones held stay in use.
            if (found == 0) SysLog(QString("<* ** Error:%1 ** *>").arg("the reply carries no property values"));
            s.isQueryAllComplete = true;
            // Succeeds even with 0 values found, which lets the caller tell an answer without
            // values from no answer.
            t.finish(true, found);
        });
}

R5NTicket R5NCOM::R5N_GetFrameRate() {
    return startRequest(state_, R5NPath::FrameRate, "", requestTimeout(), &state_->isFrameRateComplete,
                        [](State& s, const HttpResult& r, R5NRequest& t) {
                            // A failed read gives code 0, which the fps table takes as 30.
                            const bool ok = replied(r);
                            // The body is the bare number here, without the tags the control
                            // replies use.
                            const int code = ok ? static_cast<int>(integerValue(r.body)) : 0;
                            // Stored after a failed read too, so nFrameRate goes to 0 where the
                            // tagged getters keep their last value.
                            s.nFrameRate = code;
                            SysLogf("<* FrameRate: %d *>", code);
                            s.isFrameRateComplete = true;
                            // On failure the ticket is left to startRequest, so GetFrameRate
                            // returns nothing and not the 0 stored above.
                            if (ok) t.finish(true, code);
                        });
}

// The code is the whole query: code 2 is sent as "?2", with no id. It is passed on unchecked.
R5NTicket R5NCOM::R5N_SetResolution(int code) {
    return startRequest(state_, R5NPath::Resolution, formatString("?%d", code), requestTimeout(),
                        &state_->isResolutionComplete, setReply(&State::isResolutionComplete, [code](const QString& text) {
                            SysLog(QString("<* SetResolution %1: %2").arg(code).arg(text));
                        }));
}

R5NTicket R5NCOM::R5N_GetRotate() {
    return startRequest(state_, R5NPath::VendorControl, idSuffix(R5NControlID::Rotate), requestTimeout(),
                        &state_->isRotateComplete,
                        taggedReply(R5NControlID::Rotate, &State::nRotate, &State::isRotateComplete));
}

R5NTicket R5NCOM::R5N_SetRotate(int code) {
    return startRequest(state_, R5NPath::VendorControl, idValueSuffix(R5NControlID::Rotate, rotateValue(code)),
                        requestTimeout(), &state_->isRotateComplete, setReply(&State::isRotateComplete));
}

// Fills the same property as the query-all reply does, so whichever reply comes last decides it.
R5NTicket R5NCOM::R5N_GetPowerLineFrequency() {
    return startRequest(state_, R5NPath::StandardControl, idSuffix(R5NControlID::PowerLineFrequency), requestTimeout(),
                        &state_->isPowerLineFrequencyComplete,
                        taggedReply(R5NControlID::PowerLineFrequency, &State::nPowerLineFrequency,
                                    &State::isPowerLineFrequencyComplete));
}

// The value is not clamped here; the caller has to keep it within the range that the query-all
// reply gave.
R5NTicket R5NCOM::R5N_SetBrightness(int value) {
    return startRequest(state_, R5NPath::StandardControl,
                        idValueSuffix(R5NControlID::Brightness, static_cast<uint32_t>(value)), requestTimeout(),
                        &state_->isBrightnessComplete, setReply(&State::isBrightnessComplete));
}

R5NTicket R5NCOM::R5N_GetBacklight() {
    return startRequest(state_, R5NPath::StandardControl, idSuffix(R5NControlID::Backlight), requestTimeout(),
                        &state_->isBacklightComplete,
                        taggedReply(R5NControlID::Backlight, &State::nBacklightCompensation, &State::isBacklightComplete,
                                    [](const QString& text) { SysLog(text); }, "<* Backlight: %d *>"));
}

R5NTicket R5NCOM::R5N_SetBacklight(int value) {
    return startRequest(state_, R5NPath::StandardControl,
                        idValueSuffix(R5NControlID::Backlight, static_cast<uint32_t>(value)), requestTimeout(),
                        &state_->isBacklightComplete,
                        setReply(&State::isBacklightComplete, [](const QString& text) { SysLog(text); }));
}

R5NTicket R5NCOM::R5N_GetLamp() {
    return startRequest(state_, R5NPath::VendorControl, idSuffix(R5NControlID::Lamp), requestTimeout(),
                        &state_->isLampComplete,
                        taggedReply(R5NControlID::Lamp, &State::nLamp, &State::isLampComplete, {}, "<* Lamp: %d *>"));
}

R5NTicket R5NCOM::R5N_SetLamp(int level) {
    return startRequest(state_, R5NPath::VendorControl, idValueSuffix(R5NControlID::Lamp, lampValue(level)),
                        requestTimeout(), &state_->isLampComplete, setReply(&State::isLampComplete));
}

R5NTicket R5NCOM::R5N_GetFreeze() {
    return startRequest(state_, R5NPath::VendorControl, idSuffix(R5NControlID::Freeze), requestTimeout(),
                        &state_->isFreezeComplete,
                        taggedReply(R5NControlID::Freeze, &State::nFreeze, &State::isFreezeComplete, {},
                                    "<* Freeze: %d *>"));
}

R5NTicket R5NCOM::R5N_SetFreeze(int value) {
    return startRequest(state_, R5NPath::VendorControl, idValueSuffix(R5NControlID::Freeze, freezeValue(value)),
                        requestTimeout(), &state_->isFreezeComplete,
                        setReply(&State::isFreezeComplete, [value](const QString& text) {
                            SysLog(QString("<* SetFreeze %1 -> %2 *>").arg(value).arg(text));
                        }));
}

R5NTicket R5NCOM::R5N_GetOneTouchAF() {
    return startRequest(state_, R5NPath::VendorControl, idSuffix(R5NControlID::OneTouchAF), requestTimeout(),
                        &state_->isOneTouchAFComplete,
                        taggedReply(R5NControlID::OneTouchAF, &State::nOneTouchAF, &State::isOneTouchAFComplete));
}

R5NTicket R5NCOM::R5N_SetOneTouchAF(int value) {
    return startRequest(state_, R5NPath::VendorControl,
                        idValueSuffix(R5NControlID::OneTouchAF, oneTouchAFValue(value)), requestTimeout(),
                        &state_->isOneTouchAFComplete, setReply(&State::isOneTouchAFComplete));
}

R5NTicket R5NCOM::R5N_GetFocus() {
    return startRequest(state_, R5NPath::StandardControl, idSuffix(R5NControlID::Focus), requestTimeout(),
                        &state_->isFocusComplete,
                        taggedReply(R5NControlID::Focus, &State::nFocus, &State::isFocusComplete,
                                    [](const QString& text) { SysLog(QString("GetFocus response:%1").arg(text)); }));
}

R5NTicket R5NCOM::R5N_SetFocus(int value) {
    return startRequest(state_, R5NPath::StandardControl,
                        idValueSuffix(R5NControlID::Focus, static_cast<uint32_t>(value)), requestTimeout(),
                        &state_->isFocusComplete, setReply(&State::isFocusComplete));
}

// ---- waiting wrappers -------------------------------------------------------------------

int64_t R5NCOM::AP_QueryAll() {
    // Set before the request starts, because the handler may run before the writer even returns
    // and its result must not be overwritten.
    state_->nAPQueryAllStatus = -1;
    R5N_AP_QueryAllPropertyState()->wait(kR5NAPCheckTimeout + kWaitMargin);
    int64_t expected = -1;
    // Changes the status only if it is still -1, as after a wait cut short by shut-down or a
    // call-off. A 1 or 0 from the handler makes the exchange fail and stays. A reply arriving
    // later can still replace this 0.
    state_->nAPQueryAllStatus.compare_exchange_strong(expected, 0);  // never left pending
    return state_->nAPQueryAllStatus.load();
}

std::optional<int> R5NCOM::QueryAllPropertyState(R5NFailure* failure) {
    // The ticket is kept, since the cause of a failure is read from it after the wait.
    const R5NTicket t = R5N_QueryAllPropertyState();
    const auto value = valueOf(t, requestTimeout());
    // A wait that ended before the request did has no recorded cause yet, so it is reported as
    // NoAnswer.
    if (failure) *failure = value ? R5NFailure::None : t->done ? t->failure.load() : R5NFailure::NoAnswer;
    return value;
}
std::optional<int> R5NCOM::GetFrameRate() { return valueOf(R5N_GetFrameRate(), requestTimeout()); }
// True means an answer with a status below 400, not that the new setting was read back.
bool R5NCOM::SetResolution(int code) { return okOf(R5N_SetResolution(code), requestTimeout()); }
// The result comes from this request's own ticket and not from nRotate, which another request may
// change in the meantime.
std::optional<int> R5NCOM::GetRotate() { return valueOf(R5N_GetRotate(), requestTimeout()); }
bool R5NCOM::SetRotate(int code) { return okOf(R5N_SetRotate(code), requestTimeout()); }
std::optional<int> R5NCOM::GetPowerLineFrequency() { return valueOf(R5N_GetPowerLineFrequency(), requestTimeout()); }
bool R5NCOM::SetBrightness(int value) { return okOf(R5N_SetBrightness(value), requestTimeout()); }
std::optional<int> R5NCOM::GetBacklight() { return valueOf(R5N_GetBacklight(), requestTimeout()); }
bool R5NCOM::SetBacklight(int value) { return okOf(R5N_SetBacklight(value), requestTimeout()); }
std::optional<int> R5NCOM::GetLamp() { return valueOf(R5N_GetLamp(), requestTimeout()); }
bool R5NCOM::SetLamp(int level) { return okOf(R5N_SetLamp(level), requestTimeout()); }
std::optional<int> R5NCOM::GetFreeze() { return valueOf(R5N_GetFreeze(), requestTimeout()); }
bool R5NCOM::SetFreeze(int value) { return okOf(R5N_SetFreeze(value), requestTimeout()); }
std::optional<int> R5NCOM::GetOneTouchAF() { return valueOf(R5N_GetOneTouchAF(), requestTimeout()); }
bool R5NCOM::SetOneTouchAF(int value) { return okOf(R5N_SetOneTouchAF(value), requestTimeout()); }
std::optional<int> R5NCOM::GetFocus() { return valueOf(R5N_GetFocus(), requestTimeout()); }
bool R5NCOM::SetFocus(int value) { return okOf(R5N_SetFocus(value), requestTimeout()); }

int64_t R5NCOM::GetAPQueryAllStatus() const { return state_->nAPQueryAllStatus.load(); }

// Works on the codes it is given and does not read the stored properties, so the caller passes the
// ones it has just fetched.
int R5NCOM::GetFPS_withPLF_withFR(int powerLine, int frameRate) {
    int fps = 30;
    if (powerLine == 2 && frameRate == 2) fps = 30;
    else if (powerLine == 2 && frameRate == 3) fps = 60;
    else if (powerLine == 1 && frameRate == 2) fps = 25;
    else if (powerLine == 1 && frameRate == 3) fps = 50;
    state_->nFPS = fps;
    SysLogf("FPS: %d", fps);
    return fps;
}

// ---- properties ----------------------------------------------------------------------------

int R5NCOM::nMinBrightness() const { return state_->nMinBrightness; }
int R5NCOM::nMaxBrightness() const { return state_->nMaxBrightness; }
int R5NCOM::nBrightness() const { return state_->nBrightness; }
int R5NCOM::nDefaultBrightness() const { return state_->nDefaultBrightness; }
int R5NCOM::nPowerLineFrequency() const { return state_->nPowerLineFrequency; }
int R5NCOM::nBacklightCompensation() const { return state_->nBacklightCompensation; }
int R5NCOM::nMinBacklightCompensation() const { return state_->nMinBacklightCompensation; }
int R5NCOM::nMaxBacklightCompensation() const { return state_->nMaxBacklightCompensation; }
int R5NCOM::nFrameRate() const { return state_->nFrameRate; }
int R5NCOM::nFPS() const { return state_->nFPS; }
int R5NCOM::nRotate() const { return state_->nRotate; }
int R5NCOM::nLamp() const { return state_->nLamp; }
int R5NCOM::nFreeze() const { return state_->nFreeze; }
int R5NCOM::nOneTouchAF() const { return state_->nOneTouchAF; }
int R5NCOM::nFocus() const { return state_->nFocus; }

// True after an access-point check or a full query that got its answer; a new request of either
// kind sets it back to false.
bool R5NCOM::isQueryAllComplete() const { return state_->isQueryAllComplete; }
// True here, as with the flags below, means that the last request has ended and not that it
// succeeded. Success is told by the ticket or the wrapper's result.
bool R5NCOM::isFrameRateComplete() const { return state_->isFrameRateComplete; }
bool R5NCOM::isResolutionComplete() const { return state_->isResolutionComplete; }
bool R5NCOM::isRotateComplete() const { return state_->isRotateComplete; }
bool R5NCOM::isPowerLineFrequencyComplete() const { return state_->isPowerLineFrequencyComplete; }
bool R5NCOM::isBrightnessComplete() const { return state_->isBrightnessComplete; }
bool R5NCOM::isBacklightComplete() const { return state_->isBacklightComplete; }
bool R5NCOM::isLampComplete() const { return state_->isLampComplete; }
bool R5NCOM::isFreezeComplete() const { return state_->isFreezeComplete; }
bool R5NCOM::isOneTouchAFComplete() const { return state_->isOneTouchAFComplete; }
bool R5NCOM::isFocusComplete() const { return state_->isFocusComplete; }
