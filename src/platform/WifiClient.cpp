// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WifiClient.h"

#include "platform/SysLog.h"

#include <QMap>

#include <chrono>

// glib names a struct field "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <NetworkManager.h>
#pragma pop_macro("signals")

// Reads and joins Wi-Fi networks through NetworkManager, and offers a scripted interface that
// answers from memory. Each call on a real interface opens its own short NMSession, finds the
// device by name, copies what it needs into plain values and closes the session again. Joining
// also builds a connection profile and runs the session's context until the join is settled or
// time runs out. Callers get either kind through the shared client. mergeNetworks then thins out a
// scan, where one network often shows up once per access point.
std::vector<WifiNetworkPtr> mergeNetworks(const std::vector<WifiNetworkPtr>& networks) {
    std::vector<WifiNetworkPtr> out;
    for (const auto& n : networks) {
        if (!n) continue;
        bool merged = false;
        for (auto& o : out) {
            if (o->ssid == n->ssid && o->securities == n->securities) {
                // The stronger one takes the slot of the weaker, so the order of first appearance
                // stays: -70 followed by -50 leaves the -50 entry in the first place. On a tie the
                // earlier one is kept.
                if (n->rssiValue > o->rssiValue) o = n;
                merged = true;
                break;
            }
        }
        if (!merged) out.push_back(n);
    }
    return out;
}

// ---- NetworkManager ----------------------------------------------------------

namespace {

// Covers the whole join: the time NetworkManager takes to answer the request and the time the
// connection takes to come up.
constexpr auto kActivationTimeout = std::chrono::seconds(45);
// Pause between two looks at the context when no event was ready.
constexpr auto kContextPollStep = std::chrono::milliseconds(50);

// A client bound to a private main context of the calling thread: libnm
// delivers its answers on the context it was created in, which we iterate here.
class NMSession {
public:
    // The context must be the thread's default before the client is made, since the client binds
    // to it at creation. If the client cannot be made, client_ stays null and wifiDevice finds
    // nothing.
    NMSession() {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        client_ = nm_client_new(nullptr, &error);
        if (error) g_error_free(error);
    }
    ~NMSession() {
        // The client goes before its context, and the loop after it runs what it left pending
        // there. The context is popped on the thread that pushed it, so a session must begin and
        // end on one thread.
        if (client_) g_object_unref(client_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    NMClient* client() const { return client_; }
    // Handles what is ready and returns at once when nothing is.
    void iterate() { g_main_context_iteration(context_, FALSE); }

    // An empty name takes the first Wi-Fi device. The pointer belongs to the client, so it is good
    // only while the session lives.
    NMDeviceWifi* wifiDevice(const QString& name) const {
        if (!client_) return nullptr;
        const GPtrArray* devices = nm_client_get_devices(client_);
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* dev = NM_DEVICE(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(dev)) continue;
            if (name.isEmpty() || QString::fromUtf8(nm_device_get_iface(dev)) == name) return NM_DEVICE_WIFI(dev);
        }
        return nullptr;
    }

private:
    GMainContext* context_ = nullptr;
    NMClient* client_ = nullptr;
};

// An SSID is raw bytes in no fixed encoding; libnm turns it into valid UTF-8 in a new string that
// must be freed here. A missing SSID gives a null string.
QString ssidText(GBytes* ssid) {
    if (!ssid) return {};
    gsize len = 0;
    const auto* data = static_cast<const guint8*>(g_bytes_get_data(ssid, &len));
    char* text = nm_utils_ssid_to_utf8(data, len);
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// Copies the access point into a value that outlives the session. A quality of 0 maps to -100 dBm,
// 70 to -65 and 100 to -50.
WifiNetworkPtr networkFrom(NMAccessPoint* ap) {
    auto n = std::make_shared<WifiNetwork>();
    n->ssid = ssidText(nm_access_point_get_ssid(ap));
    n->bssid = QString::fromUtf8(nm_access_point_get_bssid(ap)).toLower();
    // NetworkManager reports a 0..100 quality; map it back onto dBm.
    n->rssiValue = int(nm_access_point_get_strength(ap)) / 2 - 100;
    n->backendPath = QString::fromUtf8(nm_object_get_path(NM_OBJECT(ap)));
    const auto flags = nm_access_point_get_flags(ap);
    const auto wpa = nm_access_point_get_wpa_flags(ap);
    const auto rsn = nm_access_point_get_rsn_flags(ap);
    // With neither WPA nor RSN key flags, the privacy bit alone tells WEP from an open network.
    if (wpa == NM_802_11_AP_SEC_NONE && rsn == NM_802_11_AP_SEC_NONE)
        n->securities.insert((flags & NM_802_11_AP_FLAGS_PRIVACY) ? WifiSecurity::WEP : WifiSecurity::None);
    if (wpa & NM_802_11_AP_SEC_KEY_MGMT_PSK) n->securities.insert(WifiSecurity::WPAPersonal);
    if (rsn & NM_802_11_AP_SEC_KEY_MGMT_PSK) n->securities.insert(WifiSecurity::WPA2Personal);
    // The kinds add up: a network offering PSK in both WPA and RSN ends up with WPAPersonal,
    // WPA2Personal and WPAPersonalMixed.
    if ((wpa & NM_802_11_AP_SEC_KEY_MGMT_PSK) && (rsn & NM_802_11_AP_SEC_KEY_MGMT_PSK))
        n->securities.insert(WifiSecurity::WPAPersonalMixed);
    if (wpa & NM_802_11_AP_SEC_KEY_MGMT_802_1X) n->securities.insert(WifiSecurity::WPAEnterprise);
    if (rsn & NM_802_11_AP_SEC_KEY_MGMT_802_1X) n->securities.insert(WifiSecurity::WPA2Enterprise);
    // A network that takes both WPA2 and WPA3 carries both kinds, which makeConnection looks at
    // when it picks the key management.
    if (rsn & NM_802_11_AP_SEC_KEY_MGMT_SAE) n->securities.insert(WifiSecurity::WPA3Personal);
    return n;
}

// How the callback hands its answer to the waiting join. While done is false there is no answer
// yet; done with a null active means the request was refused, with the reason in error.
struct ActivateResult {
    bool done = false;
    NMActiveConnection* active = nullptr;
    QString error;
};

// Runs inside the join's own context iteration, on the same thread, so the result needs no lock.
// The active connection comes with a reference that the join releases.
void onActivated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<ActivateResult*>(data);
    GError* error = nullptr;
    r->active = nm_client_add_and_activate_connection2_finish(NM_CLIENT(source), result, nullptr, &error);
    if (error) {
        r->error = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    r->done = true;
}

// Builds the profile for one join; the caller owns it. Each added setting passes to the connection
// and is not released here.
NMConnection* makeConnection(const WifiNetwork& network, const QString& password) {
    NMConnection* c = nm_simple_connection_new();
    NMSetting* s_con = nm_setting_connection_new();
    char* uuid = nm_utils_uuid_generate();
    const QByteArray id = network.ssid.toUtf8();
    // Autoconnect is off, so NetworkManager does not join this network again by itself.
    g_object_set(s_con, NM_SETTING_CONNECTION_ID, id.constData(), NM_SETTING_CONNECTION_UUID, uuid,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME, NM_SETTING_CONNECTION_AUTOCONNECT, FALSE,
                 nullptr);
    g_free(uuid);
    nm_connection_add_setting(c, s_con);

    NMSetting* s_wifi = nm_setting_wireless_new();
    // The setting takes its own reference to the bytes, so ours is dropped right after.
    GBytes* ssid = g_bytes_new(id.constData(), gsize(id.size()));
    g_object_set(s_wifi, NM_SETTING_WIRELESS_SSID, ssid, NM_SETTING_WIRELESS_MODE, NM_SETTING_WIRELESS_MODE_INFRA, nullptr);
    g_bytes_unref(ssid);
    nm_connection_add_setting(c, s_wifi);

    // Null and empty differ here: a null password makes a profile without security, an empty one
    // still adds the security setting.
    if (!password.isNull()) {
        NMSetting* s_sec = nm_setting_wireless_security_new();
        const QByteArray pw = password.toUtf8();
        // In NetworkManager's terms key management "none" means a static WEP key, not an open
        // network.
        if (network.supportsSecurity(WifiSecurity::WEP)) {
            g_object_set(s_sec, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "none", NM_SETTING_WIRELESS_SECURITY_WEP_KEY0,
                         pw.constData(), nullptr);
        } else {
            // "sae" is used only when WPA2 is not offered as well; a network with both kinds is
            // joined with "wpa-psk".
            const char* keyMgmt = network.supportsSecurity(WifiSecurity::WPA3Personal) &&
                                          !network.supportsSecurity(WifiSecurity::WPA2Personal)
                                      ? "sae"
                                      : "wpa-psk";
            g_object_set(s_sec, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, keyMgmt, NM_SETTING_WIRELESS_SECURITY_PSK,
                         pw.constData(), nullptr);
        }
        nm_connection_add_setting(c, s_sec);
    }
    return c;
}

// Holds only the device name, no libnm object, so each call sees the present state and works on
// whichever thread makes it.
class NMWifiInterface : public WifiInterface {
public:
    explicit NMWifiInterface(QString name) : name_(std::move(name)) {}
    QString interfaceName() const override { return name_; }

    // Null when the device is gone as well as when it has joined nothing.
    QString ssid() const override {
        NMSession s;
        NMDeviceWifi* dev = s.wifiDevice(name_);
        if (!dev) return {};
        NMAccessPoint* ap = nm_device_wifi_get_active_access_point(dev);
        return ap ? ssidText(nm_access_point_get_ssid(ap)) : QString();
    }

    std::vector<WifiNetworkPtr> cachedScanResults() const override {
        std::vector<WifiNetworkPtr> out;
        NMSession s;
        NMDeviceWifi* dev = s.wifiDevice(name_);
        if (!dev) return out;
        const GPtrArray* aps = nm_device_wifi_get_access_points(dev);
        for (guint i = 0; aps && i < aps->len; ++i) out.push_back(networkFrom(NM_ACCESS_POINT(g_ptr_array_index(aps, i))));
        return out;
    }

    bool requestScan() override {
        NMSession s;
        NMDeviceWifi* dev = s.wifiDevice(name_);
        if (!dev) return false;
        // No callback is given, so true means only that the device was there and the request was
        // issued; a refused scan goes unnoticed.
        nm_device_wifi_request_scan_async(dev, nullptr, nullptr, nullptr);
        s.iterate();
        return true;
    }

    // Works in two stages under one deadline: NetworkManager first accepts the profile, then the
    // connection has to reach the activated state. If the first takes 5 of the 45 seconds, 40 are
    // left for the second.
    bool associateToNetwork(const WifiNetworkPtr& network, const QString& password, QString* error) override {
        if (!network) return false;
        NMSession s;
        NMDeviceWifi* dev = s.wifiDevice(name_);
        if (!dev) {
            if (error) *error = QStringLiteral("no Wi-Fi device");
            return false;
        }
        NMConnection* connection = makeConnection(*network, password);
        // Kept in memory only: the camera's network is not joined again at the next boot.
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "persist", g_variant_new_string("volatile"));
        const QByteArray apPath = network->backendPath.toUtf8();
        ActivateResult result;
        // Without an access-point path NetworkManager picks one for the SSID itself. The call
        // takes over the options, so only the connection is released afterwards.
        nm_client_add_and_activate_connection2(s.client(), connection, NM_DEVICE(dev),
                                               apPath.isEmpty() ? nullptr : apPath.constData(),
                                               g_variant_builder_end(&options), nullptr, onActivated, &result);
        g_object_unref(connection);
        const auto deadline = std::chrono::steady_clock::now() + kActivationTimeout;
        // Runs one ready event or else sleeps for a step. It never blocks on the context, so the
        // loops get to check the deadline. The thread's default context here is the one that
        // session s pushed.
        auto waitStep = [&] {
            if (!g_main_context_iteration(g_main_context_get_thread_default(), FALSE))
                g_usleep(gulong(std::chrono::microseconds(kContextPollStep).count()));
        };
        while (!result.done && std::chrono::steady_clock::now() < deadline) waitStep();
        // Either refused, with NetworkManager's own text, or still unanswered at the deadline.
        if (!result.active) {
            if (error) *error = result.done ? result.error : QStringLiteral("time-out");
            return false;
        }
        bool ok = false;
        // The state read here is the client's local copy; it changes only because waitStep
        // delivers the events.
        while (std::chrono::steady_clock::now() < deadline) {
            const auto state = nm_active_connection_get_state(result.active);
            if (state == NM_ACTIVE_CONNECTION_STATE_ACTIVATED) {
                ok = true;
                break;
            }
            // A connection on its way down will not come up again, so the rest of the time is not
            // waited out.
            if (state == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED || state == NM_ACTIVE_CONNECTION_STATE_DEACTIVATING) break;
            waitStep();
        }
        if (!ok && error) *error = QStringLiteral("activation failed");
        g_object_unref(result.active);
        return ok;
    }

private:
    QString name_;
};

// Keeps one interface object per device name, so repeated calls give callers the same object.
class NMWifiClient : public WifiClient {
public:
    WifiInterfacePtr interface() override {
        auto all = interfaces();
        return all.empty() ? nullptr : all.front();
    }
    std::vector<WifiInterfacePtr> interfaces() override {
        std::vector<WifiInterfacePtr> out;
        NMSession s;
        if (!s.client()) return out;
        const GPtrArray* devices = nm_client_get_devices(s.client());
        // Guards known_ only; it is taken after the session is up, so the slow connection to
        // NetworkManager is not made under the lock.
        std::lock_guard l(mutex_);
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* dev = NM_DEVICE(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(dev)) continue;
            const QString name = QString::fromUtf8(nm_device_get_iface(dev));
            // An unknown name gets an empty entry, filled on the next line. A device that went
            // away keeps its entry but is not listed.
            auto& known = known_[name];
            if (!known) known = std::make_shared<NMWifiInterface>(name);
            out.push_back(known);
        }
        return out;
    }

private:
    std::mutex mutex_;
    QMap<QString, WifiInterfacePtr> known_;
};

// Guards g_client, which may be read and replaced from different threads.
std::mutex g_clientMutex;
std::shared_ptr<WifiClient> g_client;

}  // namespace

std::shared_ptr<WifiClient> WifiClient::sharedWiFiClient() {
    std::lock_guard l(g_clientMutex);
    // Made on first demand, and again after a null was installed. Callers that still hold the
    // previous client keep it alive.
    if (!g_client) g_client = std::make_shared<NMWifiClient>();
    return g_client;
}

void WifiClient::setSharedWiFiClient(std::shared_ptr<WifiClient> client) {
    std::lock_guard l(g_clientMutex);
    g_client = std::move(client);
}

// ---- fakes -------------------------------------------------------------------

QString FakeWifiInterface::ssid() const {
    std::lock_guard l(mutex_);
    return current_;
}

std::vector<WifiNetworkPtr> FakeWifiInterface::cachedScanResults() const {
    std::lock_guard l(mutex_);
    return networks_;
}

// Plays a join: waits while joins are held, judges the password, records the call and, on success,
// makes the network the current one. A null network fails.
bool FakeWifiInterface::associateToNetwork(const WifiNetworkPtr& network, const QString& password, QString* error) {
    std::unique_lock l(mutex_);
    ++waiting_;
    cv_.notify_all();
    // The wait gives up the lock, so a test can still call the other methods, holdJoins(false)
    // among them, while a join hangs here.
    cv_.wait(l, [&] { return !hold_; });
    --waiting_;
    bool ok = false;
    if (network) {
        bool known = false;
        for (const auto& [ssid, expected] : passwords_) {
            if (ssid != network->ssid) continue;
            known = true;
            // A null expected password stands for an open network, which takes a null or empty
            // password; otherwise the two must match exactly.
            ok = expected.isNull() ? password.isNull() || password.isEmpty() : password == expected;
        }
        // A network without an entry can be joined only if it is open and no password is given.
        if (!known) ok = network->supportsSecurity(WifiSecurity::None) && (password.isNull() || password.isEmpty());
    }
    // Recorded after the wait, so a held join counts in pendingJoins and shows up in joinCalls
    // only once it is released.
    calls_.push_back({network ? network->ssid : QString(), password, ok});
    if (ok)
        current_ = network->ssid;
    else if (error)
        *error = QStringLiteral("The operation couldn't be completed.");
    return ok;
}

void FakeWifiInterface::setNetworks(std::vector<WifiNetworkPtr> networks) {
    std::lock_guard l(mutex_);
    networks_ = std::move(networks);
}

void FakeWifiInterface::setCurrentSSID(const QString& ssid) {
    std::lock_guard l(mutex_);
    current_ = ssid;
}

// Replaces an existing entry, so a name occurs once and the search in associateToNetwork has a
// single match.
void FakeWifiInterface::setNetworkPassword(const QString& ssid, const QString& password) {
    std::lock_guard l(mutex_);
    for (auto& p : passwords_)
        if (p.first == ssid) {
            p.second = password;
            return;
        }
    passwords_.emplace_back(ssid, password);
}

// Setting it holds joins that begin later; clearing it wakes all that wait.
void FakeWifiInterface::holdJoins(bool hold) {
    std::lock_guard l(mutex_);
    hold_ = hold;
    cv_.notify_all();
}

std::vector<FakeWifiInterface::JoinCall> FakeWifiInterface::joinCalls() const {
    std::lock_guard l(mutex_);
    return calls_;
}

// Lets a test that holds joins find out when the caller has really entered one.
size_t FakeWifiInterface::pendingJoins() const {
    std::lock_guard l(mutex_);
    return waiting_;
}
