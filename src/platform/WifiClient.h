// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wi-Fi as the application meets it: a client with interfaces; an interface
// knows the network it has joined, the networks of its last scan, and joins
// one with a password. NetworkManager (libnm) backs it; tests install the fake.

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// Security kinds of a network, numbered as the callers test them.
enum class WifiSecurity : int {
    None = 0,
    WEP = 1,
    WPAPersonal = 2,
    WPAPersonalMixed = 3,
    WPA2Personal = 4,
    Personal = 5,
    DynamicWEP = 6,
    WPAEnterprise = 7,
    WPAEnterpriseMixed = 8,
    WPA2Enterprise = 9,
    Enterprise = 10,
    WPA3Personal = 11,
    WPA3Enterprise = 12,
    WPA3Transition = 13,
};

// One scanned network; a plain value filled by the backend.
class WifiNetwork {
public:
    QString ssid;   // null for a hidden network
    QString bssid;  // "aa:bb:cc:dd:ee:ff"
    int rssiValue = -100;  // dBm
    std::set<WifiSecurity> securities;
    QString backendPath;  // NetworkManager access-point object path

    bool supportsSecurity(WifiSecurity s) const { return securities.count(s) != 0; }
};
using WifiNetworkPtr = std::shared_ptr<WifiNetwork>;

class WifiInterface {
public:
    virtual ~WifiInterface() = default;
    virtual QString interfaceName() const = 0;
    // The name of the joined network; null when none.
    virtual QString ssid() const = 0;
    // The networks of the last scan, as the system cached them (no new scan).
    virtual std::vector<WifiNetworkPtr> cachedScanResults() const = 0;
    // Asks the system for a new scan; results arrive in the cache later.
    virtual bool requestScan() = 0;
    // Joins the network; password null for none. Blocks until joined or failed
    // (call it off the main thread). A joined network is kept only for this
    // session where NetworkManager allows it.
    virtual bool associateToNetwork(const WifiNetworkPtr& network, const QString& password, QString* error) = 0;
};
using WifiInterfacePtr = std::shared_ptr<WifiInterface>;

class WifiClient {
public:
    virtual ~WifiClient() = default;
    // The shared client: the NetworkManager one, or what a test installed.
    static std::shared_ptr<WifiClient> sharedWiFiClient();
    static void setSharedWiFiClient(std::shared_ptr<WifiClient> client);  // nullptr restores NetworkManager

    // The first Wi-Fi interface, nullptr when the machine has none.
    virtual WifiInterfacePtr interface() = 0;
    virtual std::vector<WifiInterfacePtr> interfaces() = 0;
};

// Networks of the same name and security kinds merged into one (the strongest signal kept).
std::vector<WifiNetworkPtr> mergeNetworks(const std::vector<WifiNetworkPtr>& networks);

// ---- fakes for tests ---------------------------------------------------------

class FakeWifiInterface : public WifiInterface {
public:
    explicit FakeWifiInterface(QString name = QStringLiteral("wlan0")) : name_(std::move(name)) {}
    QString interfaceName() const override { return name_; }
    QString ssid() const override;
    std::vector<WifiNetworkPtr> cachedScanResults() const override;
    bool requestScan() override { return true; }
    bool associateToNetwork(const WifiNetworkPtr& network, const QString& password, QString* error) override;

    void setNetworks(std::vector<WifiNetworkPtr> networks);
    void setCurrentSSID(const QString& ssid);
    // The password a network takes (null: an open network).
    void setNetworkPassword(const QString& ssid, const QString& password);
    // While held, joins wait (to look at the caller during a join).
    void holdJoins(bool hold);
    struct JoinCall {
        QString ssid;
        QString password;  // null for none
        bool succeeded;
    };
    std::vector<JoinCall> joinCalls() const;
    size_t pendingJoins() const;

private:
    QString name_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    QString current_;
    std::vector<WifiNetworkPtr> networks_;
    std::vector<std::pair<QString, QString>> passwords_;
    std::vector<JoinCall> calls_;
    bool hold_ = false;
    size_t waiting_ = 0;
};

class FakeWifiClient : public WifiClient {
public:
    explicit FakeWifiClient(std::vector<WifiInterfacePtr> interfaces) : interfaces_(std::move(interfaces)) {}
    WifiInterfacePtr interface() override { return interfaces_.empty() ? nullptr : interfaces_.front(); }
    std::vector<WifiInterfacePtr> interfaces() override { return interfaces_; }

private:
    std::vector<WifiInterfacePtr> interfaces_;
};
