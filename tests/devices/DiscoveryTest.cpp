// SPDX-License-Identifier: GPL-3.0-or-later
// Station-mode discovery over real UDP on loopback, against the simulated camera.

#include <gtest/gtest.h>

#include "DevicesTestUtil.h"
#include "SimCameraDiscovery.h"
#include "devices/DiscoverPing.h"
#include "devices/HostMAC.h"
#include "platform/SysLog.h"
#include "support/TestUtil.h"

#include <cstdlib>

namespace {

using Fields = SimCameraDiscovery::Fields;

// Each test answers on its own loopback address and points discovery at it.
class Discovery : public ::testing::Test {
protected:
    // The address is put in the environment and the camera is listening on it before any pass is
    // made. The registry is a shared instance, so its list is reset here to keep cameras of an
    // earlier test out.
    void SetUp() override {
        const std::string addr = "127.0.0." + std::to_string(nextHost_++);
        old_ = qgetenv("OVERHEAD_DISCOVERY_ADDRESS");
        qputenv("OVERHEAD_DISCOVERY_ADDRESS", QByteArray::fromStdString(addr));
        camera_ = std::make_unique<SimCameraDiscovery>(addr);
        ASSERT_TRUE(camera_->start()) << addr;
        reg_ = FindMyDevice2::sharedInstance();
        reg_->initialize_DetectWiFi();
    }
    void TearDown() override {
        camera_.reset();
        qputenv("OVERHEAD_DISCOVERY_ADDRESS", old_);
        reg_->clearDetectWiFiDevices();
    }
    // One discovery round in station mode. The tests read the list and the log right after it
    // returns, so the replies have been handled by then.
    void pass() { reg_->findWiFiDevicesWithMAC(ConnectionType_WiFiSTA, "02-1a-2b-3c-4d-5e"); }
    std::vector<std::shared_ptr<MyWiFiDevice2>> cams() const { return listItems(reg_->arrayDetectWiFiDevices()); }

    static inline int nextHost_ = 40;
    QByteArray old_;
    std::unique_ptr<SimCameraDiscovery> camera_;
    std::shared_ptr<FindMyDevice2> reg_;
};

TEST_F(Discovery, RequestBytesAndOneCameraListed) {
    auto fields = SimCameraDiscovery::defaultFields("Desk Cam", camera_->address(), "00-aa-bb-cc-dd-01");
    camera_->setFields(fields);
    LogCapture log;
    pass();
    ASSERT_EQ(camera_->requestCount(), 1u);
    const QByteArray expected =
        "<discover ver=mz1.0 action=ping_request><from Mac>02-1a-2b-3c-4d-5e</from Mac></discover>";
    EXPECT_EQ(camera_->requests()[0], expected);
    // The fixed text takes 72 bytes and the MAC 17, which makes 89.
    EXPECT_EQ(expected.size(), 89);
    EXPECT_EQ(reg_->str_mac_addr(), "02-1a-2b-3c-4d-5e");

    auto list = cams();
    ASSERT_EQ(list.size(), 1u);
    const auto& c = *list[0];
    EXPECT_EQ(c.str_MAC_address, "00-aa-bb-cc-dd-01");
    EXPECT_EQ(c.str_ip_address, QString::fromStdString(camera_->address()));
    EXPECT_EQ(c.str_devname, "Desk Cam");
    EXPECT_EQ(c.str_wlanmod, "client");
    EXPECT_EQ(c.str_vidresw, "1920");
    EXPECT_EQ(c.str_acctnam, "admin");
    EXPECT_EQ(c.str_acctpwd, "1234");
    EXPECT_EQ(c.str_rtsport, "554");
    // The display name carries the camera's position in the list, starting at 0.
    EXPECT_EQ(c.strDisplayLocalizedName, "0: Desk Cam");
    EXPECT_TRUE(log.contains("< found: Desk Cam, wlanmod: client >"));
    EXPECT_EQ(reg_->str_data(), "\"" + QString::fromLatin1(SimCameraDiscovery::buildReply(fields)) + "\"");
    // "1234" is the account password in the reply, so no log line may contain it, although the
    // device entry above does hold it.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("1234"), std::string::npos) << line;

    // The same camera answering again is not listed twice, nor logged again.
    SimCameraDiscovery::setField(fields, "devname", "Renamed");
    camera_->setFields(fields);
    log.clear();
    pass();
    ASSERT_EQ(cams().size(), 1u);
    // The entry keeps the name from the first reply; a later reply from a listed camera does not
    // update it.
    EXPECT_EQ(cams()[0]->str_devname, "Desk Cam");
    EXPECT_FALSE(log.containsText("< found:"));

    // Other connection types send nothing.
    reg_->findWiFiDevicesWithMAC(ConnectionType_WiFiAP, "x");
    // Two station passes sent two requests and the access-point call added none, yet that call
    // still records its connection type.
    EXPECT_EQ(camera_->requestCount(), 2u);
    EXPECT_EQ(reg_->nConnectionType(), ConnectionType_WiFiAP);
}

TEST_F(Discovery, EveryReplyOfThePassIsRead) {
    auto a = SimCameraDiscovery::defaultFields("Cam A", "127.0.0.1", "00-00-00-00-00-0a");
    auto b = SimCameraDiscovery::defaultFields("Cam B", "127.0.0.2", "00-00-00-00-00-0b");
    // Two cameras, the first answering twice.
    camera_->setReplies({SimCameraDiscovery::buildReply(a), SimCameraDiscovery::buildReply(a),
                         SimCameraDiscovery::buildReply(b)});
    pass();
    auto list = cams();
    // The repeated reply uses up no position, so the second camera is numbered 1 and not 2.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->strDisplayLocalizedName, "0: Cam A");
    EXPECT_EQ(list[1]->strDisplayLocalizedName, "1: Cam B");
}

// One pass per case; what the list holds afterwards.
struct ReplyCase {
    const char* label;
    // A function rather than fixed bytes, because the camera's address is only known once SetUp
    // has run.
    std::function<QByteArray(const std::string& address)> reply;
    bool listed;
    // Runs only for a listed camera; nullptr means that being listed or not is all the row checks.
    std::function<void(const MyWiFiDevice2&)> check;
    const char* logFragment;  // a line that must appear (nullptr: none required)
};

// Builds an otherwise default reply with a single tag changed, so a row's outcome depends on that
// tag alone.
QByteArray fieldsWith(const std::string& address, const std::string& tag, const std::string& value) {
    auto f = SimCameraDiscovery::defaultFields("Cam", address);
    SimCameraDiscovery::setField(f, tag, value);
    return SimCameraDiscovery::buildReply(f);
}

// Values are compared in their escaped form: byte E4 arrives as the four characters \xe4 and a
// quote gains a backslash, while a newline stays as it is. An access-point camera is logged as
// found but not listed, and a reply without a dotted IPv4 address is refused.
const ReplyCase kReplyCases[] = {
    {"mode in other case", [](auto& a) { return fieldsWith(a, "wlanmod", "CLIENT"); }, true,
     [](const MyWiFiDevice2& d) { EXPECT_EQ(d.str_wlanmod, "CLIENT"); }, "< found: Cam, wlanmod: CLIENT >"},
    {"access-point mode", [](auto& a) { return fieldsWith(a, "wlanmod", "ap"); }, false, nullptr,
     "< found: Cam, wlanmod: ap >"},
    {"empty datagram", [](auto&) { return QByteArray(); }, false, nullptr, "<* error: reply without a valid ip address"},
    {"name outside ASCII", [](auto& a) { return fieldsWith(a, "devname", "Cam\xE4\n2"); }, true,
     [](const MyWiFiDevice2& d) { EXPECT_EQ(d.str_devname, "Cam\\xe4\n2"); }, nullptr},
    {"quote and backslash in password",
     [](auto& a) { return fieldsWith(a, "acctpwd", "p\"w\\d"); }, true,
     [](const MyWiFiDevice2& d) { EXPECT_EQ(d.str_acctpwd, "p\\\"w\\\\d"); }, nullptr},
    {"host name instead of an address", [](auto& a) { return fieldsWith(a, "ip address", "cam.local"); }, false,
     nullptr, "<* error: reply without a valid ip address"},
    {"address out of range", [](auto& a) { return fieldsWith(a, "ip address", "300.1.2.3"); }, false, nullptr,
     "<* error: reply without a valid ip address"},
    {"missing tag stays null",
     [](auto& a) {
         // A tag that is absent gives a null string, and the tags around it are still read.
         auto f = SimCameraDiscovery::defaultFields("Cam", a);
         SimCameraDiscovery::removeField(f, "gateway");
         return SimCameraDiscovery::buildReply(f);
     },
     true, [](const MyWiFiDevice2& d) { EXPECT_TRUE(d.str_gateway.isNull()); EXPECT_EQ(d.str_netmask, "255.255.255.0"); },
     nullptr},
    {"truncated inside the last tag",
     [](auto& a) {
         // Without its closing tag a value counts as missing, not as a shortened password.
         QByteArray r = SimCameraDiscovery::buildReply(SimCameraDiscovery::defaultFields("Cam", a));
         return r.left(r.size() - 6);  // "</acctpwd>" cut
     },
     true, [](const MyWiFiDevice2& d) { EXPECT_TRUE(d.str_acctpwd.isNull()); EXPECT_EQ(d.str_acctnam, "admin"); },
     nullptr},
    {"closing tag before opening tag",
     [](auto& a) {
         // A search for the closing tag from the start of the text would meet the stray one first;
         // the name must still come out as "Cam".
         return "</devname>" + SimCameraDiscovery::buildReply(SimCameraDiscovery::defaultFields("Cam", a));
     },
     true, [](const MyWiFiDevice2& d) { EXPECT_EQ(d.str_devname, "Cam"); }, nullptr},
    {"longer than 690 bytes",
     [](auto& a) {
         // The 600 digits push the closing tag of vidbtrt past the 690 bytes that are kept. Tags
         // before it survive, while it and whatever follows are lost.
         auto f = SimCameraDiscovery::defaultFields("Cam", a);
         SimCameraDiscovery::setField(f, "vidbtrt", std::string(600, '9'));
         return SimCameraDiscovery::buildReply(f);
     },
     true,
     [](const MyWiFiDevice2& d) {
         EXPECT_EQ(d.str_vidfrrt, "30");
         EXPECT_TRUE(d.str_vidbtrt.isNull());  // its closing tag lies beyond the cut
         EXPECT_TRUE(d.str_acctpwd.isNull());
     },
     nullptr},
};

TEST_F(Discovery, ReplyTable) {
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.label);
        // Empties the list for each row; otherwise a camera from the row before would still be
        // counted.
        reg_->initialize_DetectWiFi();
        camera_->setReply(c.reply(camera_->address()));
        LogCapture log;
        pass();
        auto list = cams();
        // Has to stop the test on a mismatch, since the next line takes the first element.
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed && c.check) c.check(*list[0]);
        if (c.logFragment) { EXPECT_TRUE(log.containsText(c.logFragment)); }
        // An empty or malformed datagram is still a received one, so the receive error must not
        // show up in any row.
        EXPECT_FALSE(log.contains("<* error: recvfrom *>"));
    }
}

TEST_F(Discovery, OverLongReplyIsCutAt690Bytes) {
    auto f = SimCameraDiscovery::defaultFields("Cam", camera_->address());
    // With 900 digits in one value the reply is over the limit whatever its other tags hold.
    SimCameraDiscovery::setField(f, "vidbtrt", std::string(900, '7'));
    camera_->setFields(f);
    pass();
    // The escaped text holds the first 690 bytes (all printable here) between quotes.
    EXPECT_EQ(reg_->str_data().size(), 690 + 2);
}

TEST_F(Discovery, PasswordMaskedInLoggedReply) {
    auto f = SimCameraDiscovery::defaultFields("Cam", camera_->address());
    // With an address that gets refused, the log still quotes the reply, and there the password
    // must appear as ***.
    SimCameraDiscovery::setField(f, "ip address", "not-an-address");
    SimCameraDiscovery::setField(f, "acctpwd", "s3cret!");
    camera_->setFields(f);
    LogCapture log;
    pass();
    EXPECT_TRUE(log.containsText("<acctpwd>***</acctpwd>"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    // Masking must not depend on the closing tag: when a reply is cut inside the password,
    // everything after the opening tag is replaced.
    EXPECT_EQ(DiscoverPing::maskedForLog("\"<acctpwd>abc"), "\"<acctpwd>***");
}

TEST_F(Discovery, AReplyIsBelievedOnlyFromTheAddressItNames) {
    const std::string self = camera_->address();
    const std::string other = "127.0.0.221";  // no camera here
    auto named = [](const std::string& ip, const std::string& mac) {
        return SimCameraDiscovery::buildReply(SimCameraDiscovery::defaultFields("Cam", ip, mac));
    };
    // Each row pairs the address a datagram is sent from with the one written in it; only the row
    // where both agree is listed.
    struct Case {
        const char* label;
        std::string from, names;
        bool listed;
    } cases[] = {
        {"names itself", self, self, true},
        {"names another address", self, other, false},
        {"sent from another address, names ours", other, self, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reg_->initialize_DetectWiFi();
        camera_->setRepliesFrom({{c.from, named(c.names, "00-00-00-00-01-01")}});
        LogCapture log;
        pass();
        const auto list = cams();
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(list[0]->str_ip_address.toStdString(), c.names);
        } else {
            // The message gives both addresses, the sender first and then the one claimed.
            EXPECT_TRUE(log.contains("<* error: reply from " + c.from + " names ip address " + c.names + ", ignored *>"));
            EXPECT_FALSE(log.containsText("< found:"));
        }
    }
}

TEST_F(Discovery, AFloodOfRepliesFromOneAddressListsOneCamera) {
    std::vector<std::pair<std::string, QByteArray>> flood;
    for (int i = 0; i < 300; ++i) {
        // The index is spread over the last two MAC bytes, so all 300 differ; 299, for example,
        // ends in 01-2b. Only the address is shared.
        const std::string mac = formatString("00-00-00-00-%02x-%02x", i >> 8, i & 0xFF);
        flood.emplace_back(camera_->address(), SimCameraDiscovery::buildReply(SimCameraDiscovery::defaultFields(
                                                   "Cam " + std::to_string(i), camera_->address(), mac)));
    }
    camera_->setRepliesFrom(flood);
    // Repeating the pass shows that the list does not grow over time either. The first reply, "Cam
    // 0", keeps the single place.
    for (int i = 0; i < 3; ++i) pass();
    const auto list = cams();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->str_devname, "Cam 0");
}

TEST_F(Discovery, ACameraNameCannotWriteALineOfItsOwn) {
    auto f = SimCameraDiscovery::defaultFields("Cam\n< found: Fake, wlanmod: client >\r\x1b[2J", camera_->address());
    camera_->setFields(f);
    LogCapture log;
    pass();
    ASSERT_EQ(cams().size(), 1u);
    EXPECT_TRUE(log.contains("< found: Cam\\n< found: Fake, wlanmod: client >\\r\\x1b[2J, wlanmod: client >"));
    // LogCapture's contains() compares whole lines, unlike containsText(). The forged text does
    // occur inside the line expected above, so this passes only because it never forms a line by
    // itself.
    EXPECT_FALSE(log.contains("< found: Fake, wlanmod: client >"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
}

// With no datagram at all the receive itself fails and is logged, unlike the empty datagram in the
// table, which arrives and is then refused.
TEST_F(Discovery, NoAnswerLogsRecvfrom) {
    camera_->setReplies({});
    LogCapture log;
    pass();
    EXPECT_TRUE(log.contains("<* error: recvfrom *>"));
    EXPECT_TRUE(cams().empty());
}

TEST(DiscoverPingText, EscapeAndRequest) {
    // The length is passed explicitly because the data contains a zero byte, which would otherwise
    // end it early. Newline and carriage return stay, quote and backslash gain a backslash, and 7F
    // and 00 turn into \x7f and \x00.
    EXPECT_EQ(DiscoverPing::escapeReply(QByteArray("a\n\r\"\\\x7f\x00z", 8)), "\"a\n\r\\\"\\\\\\x7f\\x00z\"");
    const QByteArray longMac(80, 'm');
    // Uncut, 72 fixed bytes and an 80-character MAC would make 152; the request is held to 109.
    EXPECT_EQ(DiscoverPing::composeRequest(QString::fromLatin1(longMac)).size(), 109);
    EXPECT_EQ(DiscoverPing::composeRequest(QString()),
              "<discover ver=mz1.0 action=ping_request><from Mac></from Mac></discover>");
    EXPECT_TRUE(DiscoverPing::isDottedIPv4("192.168.100.1"));
    EXPECT_FALSE(DiscoverPing::isDottedIPv4("::1"));
    EXPECT_FALSE(DiscoverPing::isDottedIPv4(""));
}

TEST(HostMACChoice, Table) {
    using T = std::vector<HostInterface>;
    const HostInterface lo{"lo", "127.0.0.1", 0x7f000001, "00:00:00:00:00:00"};
    const HostInterface eth{"eth0", "10.0.0.2", 0x0a000002, "02:1a:2b:3c:4d:5e"};
    const HostInterface wlan{"wlan0", "10.1.0.2", 0x0a010002, "aa:bb:cc:dd:ee:ff"};
    // Has an address but no MAC, like a tunnel, so it can carry the default route and still not
    // supply a result.
    const HostInterface tun{"tun0", "10.8.0.2", 0x0a080002, ""};
    struct Case {
        const char* label;
        T table;
        QString route;
        QString mac;
        QString dash;
    } const cases[] = {
        {"one interface", {lo, eth}, "", "02:1a:2b:3c:4d:5e", "02-1a-2b-3c-4d-5e"},
        {"loopback only", {lo}, "", QString(), QString()},
        {"default route decides", {lo, eth, wlan}, "wlan0", "aa:bb:cc:dd:ee:ff", "aa-bb-cc-dd-ee-ff"},
        {"no default route: first", {lo, eth, wlan}, "", "02:1a:2b:3c:4d:5e", "02-1a-2b-3c-4d-5e"},
        {"route by an interface without link layer", {tun, wlan}, "tun0", "aa:bb:cc:dd:ee:ff", "aa-bb-cc-dd-ee-ff"},
        {"nothing", {}, "", QString(), QString()},
    };
    // The interface of the default route wins if it has a MAC; otherwise the first usable one in
    // the table is taken, with loopback left out. So a route over tun0 falls to wlan0, and a table
    // holding only lo gives null strings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HostMACResult r = HostMAC::choose(c.table, c.route);
        EXPECT_EQ(r.strMachineMAC, c.mac);
        EXPECT_EQ(r.strMAC_withUDPBroadcastFormat, c.dash);
        // QString compares null and empty as equal, so the comparison above cannot tell them
        // apart. This line insists on null where no MAC was found.
        EXPECT_EQ(r.strMachineMAC.isNull(), c.mac.isNull());
    }
}

// Runs on the real interfaces of the host, so it checks no particular address, only that two
// lookups agree and that the results are well formed.
TEST(HostMACChoice, RealLookupIsStable) {
    const HostMACResult a = getMachineMacAddress();
    const HostMACResult b = getMachineMacAddress();
    EXPECT_EQ(a.strMachineMAC, b.strMachineMAC);
    for (const auto& e : HostMAC::interfaceTable()) {
        int same = 0;
        for (const auto& o : HostMAC::interfaceTable()) same += (o.name == e.name);
        EXPECT_EQ(same, 1) << e.name.toStdString();  // an interface counts once
    }
    // A host may have no usable interface, in which case the string is null and there is no format
    // to check. Otherwise six pairs of digits and five dashes make 17 characters.
    if (!a.strMAC_withUDPBroadcastFormat.isNull()) {
        EXPECT_EQ(a.strMAC_withUDPBroadcastFormat.size(), 17);
        // Works on a copy, because replace() changes the string it is called on.
        EXPECT_EQ(QString(a.strMAC_withUDPBroadcastFormat).replace('-', ':'), a.strMachineMAC);
    }
}

}  // namespace
