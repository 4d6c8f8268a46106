// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP command client against the simulated camera over real HTTP on loopback.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "SimCameraHttp.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "control/R5NCOM.h"
#include "platform/Dispatch.h"
#include "platform/HttpGet.h"
#include "platform/Plist.h"
#include "support/TestUtil.h"

using namespace std::chrono_literals;
using Mode = SimCameraHttp::ReplyMode;

namespace {

// The path is expected to carry its own separator: the tests append "id=..." to it directly, and
// the replacement path "/alt/vendor?" further down ends in the question mark. The resolution path
// differs, since there the expected target adds "?6" to it.
std::string vendor() { return R5NCOM::requestPath(R5NPath::VendorControl).toStdString(); }
std::string standard() { return R5NCOM::requestPath(R5NPath::StandardControl).toStdString(); }

// Base for the HTTP tests: a fresh simulated camera and a client pointed at it for each test. The
// derived fixtures differ in nothing but the loopback address they pass in.
class SimFixture : public ::testing::Test {
protected:
    explicit SimFixture(const char* address) : sim(address) {}
    void SetUp() override {
        // The simulator has to be on port 80 because the client takes a bare IPv4 address and
        // rejects one with a port. A fatal failure here makes googletest skip the test body, so no
        // test runs against a missing camera.
        ASSERT_TRUE(sim.start()) << "cannot listen on " << sim.address() << ":80";
        r5n.setStr_ip_address(QString::fromStdString(sim.address()));
        // This must stay above the 1500 ms delay that the overlapping-calls test gives its first
        // reply, or that call would time out.
        r5n.setRequestTimeout(2000ms);
    }
    void TearDown() override { sim.stop(); }
    // Declared before the client, so it is destroyed after it; the client never outlives the
    // camera it was talking to.
    SimCameraHttp sim;
    R5NCOM r5n;
};

// Separate loopback addresses let the listeners of different fixtures hold port 80 at the same
// time, for instance when test processes run in parallel. Tests of one fixture still share an
// address.
class R5NTable : public SimFixture {
protected:
    R5NTable() : SimFixture("127.0.0.61") {}
};
class R5NFailures : public SimFixture {
protected:
    R5NFailures() : SimFixture("127.0.0.62") {}
};
class R5NAccessPoint : public SimFixture {
protected:
    R5NAccessPoint() : SimFixture("127.0.0.63") {}
};

}  // namespace

TEST(R5NPaths, AreSettingsAndNonEmpty) {
    for (auto p : {R5NPath::QueryAll, R5NPath::FrameRate, R5NPath::Resolution, R5NPath::VendorControl,
                   R5NPath::StandardControl})
        EXPECT_TRUE(R5NCOM::requestPath(p).startsWith("/")) << int(p);
    // Ids and vendor ids written in decimal, as they appear in URLs and tags.
    EXPECT_EQ(R5NControlID::Rotate, 524288u);
    // The vendor ids are a small command number shifted left by 16 bits: 9 * 65536 = 589824 for
    // the lamp, and 8, 10 and 14 in the same way for rotate, freeze and one-touch AF.
    EXPECT_EQ(R5NControlID::Lamp, 589824u);
    EXPECT_EQ(R5NControlID::Freeze, 655360u);
    EXPECT_EQ(R5NControlID::OneTouchAF, 917504u);
    // A query-all tag is the control id with the kind of value in the top byte: 3 * 16777216 +
    // 9963776 = 60295424 for the current brightness.
    EXPECT_EQ(R5NControlID::queryAllTag(R5NControlID::Brightness, R5NControlID::Current), 60295424u);
}

// A sent value holds the level in the upper 16 bits and the command number in the lower 16: lamp
// level 3 gives 3 * 65536 + 9 = 196617. A level out of range is sent as level 0, so lamp 7 and
// lamp -1 both give plain 9, and rotate 6 gives 8.
TEST(R5NValues, PackingTable) {
    struct Case {
        uint32_t (*fn)(int);
        int arg;
        uint32_t sent;
    } cases[] = {
        {R5NCOM::lampValue, 0, 9},          {R5NCOM::lampValue, 7, 9},         {R5NCOM::lampValue, 3, 196617},
        {R5NCOM::lampValue, 2, 131081},     {R5NCOM::lampValue, -1, 9},        {R5NCOM::rotateValue, 0, 8},
        {R5NCOM::rotateValue, 5, 327688},   {R5NCOM::rotateValue, 6, 8},       {R5NCOM::rotateValue, 1, 65544},
        {R5NCOM::freezeValue, 1, 65546},    {R5NCOM::freezeValue, 2, 10},      {R5NCOM::freezeValue, 0, 10},
        {R5NCOM::oneTouchAFValue, 1, 65550}, {R5NCOM::oneTouchAFValue, 0, 14},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.arg), c.sent) << c.arg;
}

// The parser needs an opening tag and a matching closing tag after it, and compares the whole id,
// so 5898240 does not match 589824. A complete pair without digits yields 0, which is a different
// result from no value at all.
TEST(R5NValues, TaggedValueParsing) {
    struct Case {
        const char* text;
        uint32_t id;
        std::optional<long long> value;
    } cases[] = {
        {"<589824>2</589824>", 589824, 2},
        {"x<589824>  -3</589824><589824>9</589824>", 589824, -3},  // the first pair counts
        {"<589824>abc</589824>", 589824, 0},                      // no digits: 0
        {"<589824>12", 589824, std::nullopt},                     // no closing tag
        {"</589824>5<589824>", 589824, std::nullopt},             // closing tag only before
        {"<5898240>7</5898240>", 589824, std::nullopt},
        {"", 589824, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(R5NCOM::taggedValue(c.text, c.id), c.value) << c.text;
}

// Power line code 2 selects 30 or 60 and code 1 selects 25 or 50, with frame-rate code 2 for the
// lower and 3 for the higher. Other combinations fall back to 30, such as (2, 4) and (3, 3).
TEST(R5NValues, FrameRateTable) {
    R5NCOM r;
    LogCapture log;
    struct Case {
        int plf, fr, fps;
    } cases[] = {{2, 2, 30}, {2, 3, 60}, {1, 2, 25}, {1, 3, 50}, {0, 0, 30}, {1, 0, 30}, {2, 4, 30}, {3, 3, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.GetFPS_withPLF_withFR(c.plf, c.fr), c.fps);
        // The lookup also stores its result in the client, so the getter has to follow every call,
        // the fallback cases included.
        EXPECT_EQ(r.nFPS(), c.fps);
    }
    EXPECT_TRUE(log.contains("FPS: 50"));
}

// Runs the wrappers one after another against one camera. The order of the rows matters because
// they share its state: GetOneTouchAF expects 1 because the row before it set 1, although the
// camera starts with 0.
TEST_F(R5NTable, UrlAndValueTable) {
    sim.setValue(R5NControlID::Lamp, 2);
    sim.setValue(R5NControlID::Rotate, 3);
    sim.setValue(R5NControlID::Freeze, 1);
    sim.setValue(R5NControlID::OneTouchAF, 0);
    sim.setValue(R5NControlID::PowerLineFrequency, 1);
    sim.setValue(R5NControlID::Backlight, 4);
    sim.setValue(R5NControlID::Focus, 321);
    sim.setFrameRateCode(3);

    // One wrapper call with its exact request and its effect. Failed reads are mapped to -99,
    // which no row expects, and the boolean results of the set calls compare as 1.
    struct Case {
        const char* name;
        std::function<long long()> call;  // result of the wrapper
        // Negative levels go out as unsigned 32-bit decimals: brightness -10 is sent as 4294967296
        // - 10 = 4294967286, and the camera must read it back as -10.
        std::string target;
        long long result;
        // For a read this looks at the value the client now holds; for a write it looks at the
        // camera, which shows that the packed number was understood. SetLamp(7) returns success
        // yet leaves level 0 there.
        std::function<long long()> after;  // what the client or the camera holds afterwards
        long long afterValue;
    } cases[] = {
        {"GetLamp", [&] { return r5n.GetLamp().value_or(-99); }, vendor() + "id=589824", 2,
         [&] { return r5n.nLamp(); }, 2},
        {"SetLamp 2", [&] { return r5n.SetLamp(2); }, vendor() + "id=589824,value=131081", 1,
         [&] { return sim.value(R5NControlID::Lamp); }, 2},
        {"SetLamp 3", [&] { return r5n.SetLamp(3); }, vendor() + "id=589824,value=196617", 1,
         [&] { return sim.value(R5NControlID::Lamp); }, 3},
        {"SetLamp 7", [&] { return r5n.SetLamp(7); }, vendor() + "id=589824,value=9", 1,
         [&] { return sim.value(R5NControlID::Lamp); }, 0},
        {"GetRotate", [&] { return r5n.GetRotate().value_or(-99); }, vendor() + "id=524288", 3,
         [&] { return r5n.nRotate(); }, 3},
        {"SetRotate 0", [&] { return r5n.SetRotate(0); }, vendor() + "id=524288,value=8", 1,
         [&] { return sim.value(R5NControlID::Rotate); }, 0},
        {"SetRotate 5", [&] { return r5n.SetRotate(5); }, vendor() + "id=524288,value=327688", 1,
         [&] { return sim.value(R5NControlID::Rotate); }, 5},
        {"SetRotate 6", [&] { return r5n.SetRotate(6); }, vendor() + "id=524288,value=8", 1,
         [&] { return sim.value(R5NControlID::Rotate); }, 0},
        {"GetFreeze", [&] { return r5n.GetFreeze().value_or(-99); }, vendor() + "id=655360", 1,
         [&] { return r5n.nFreeze(); }, 1},
        {"SetFreeze 2", [&] { return r5n.SetFreeze(2); }, vendor() + "id=655360,value=10", 1,
         [&] { return sim.value(R5NControlID::Freeze); }, 0},
        {"SetFreeze 1", [&] { return r5n.SetFreeze(1); }, vendor() + "id=655360,value=65546", 1,
         [&] { return sim.value(R5NControlID::Freeze); }, 1},
        {"SetOneTouchAF 1", [&] { return r5n.SetOneTouchAF(1); }, vendor() + "id=917504,value=65550", 1,
         [&] { return sim.value(R5NControlID::OneTouchAF); }, 1},
        {"GetOneTouchAF", [&] { return r5n.GetOneTouchAF().value_or(-99); }, vendor() + "id=917504", 1,
         [&] { return r5n.nOneTouchAF(); }, 1},
        {"SetOneTouchAF 0", [&] { return r5n.SetOneTouchAF(0); }, vendor() + "id=917504,value=14", 1,
         [&] { return sim.value(R5NControlID::OneTouchAF); }, 0},
        {"SetBrightness 40", [&] { return r5n.SetBrightness(40); }, standard() + "id=9963776,value=40", 1,
         [&] { return sim.value(R5NControlID::Brightness); }, 40},
        {"SetBrightness -10", [&] { return r5n.SetBrightness(-10); }, standard() + "id=9963776,value=4294967286", 1,
         [&] { return sim.value(R5NControlID::Brightness); }, -10},
        {"GetPowerLine", [&] { return r5n.GetPowerLineFrequency().value_or(-99); }, standard() + "id=9963800", 1,
         [&] { return r5n.nPowerLineFrequency(); }, 1},
        {"GetBacklight", [&] { return r5n.GetBacklight().value_or(-99); }, standard() + "id=9963803", 4,
         [&] { return r5n.nBacklightCompensation(); }, 4},
        {"SetBacklight 2", [&] { return r5n.SetBacklight(2); }, standard() + "id=9963803,value=2", 1,
         [&] { return sim.value(R5NControlID::Backlight); }, 2},
        {"GetFocus", [&] { return r5n.GetFocus().value_or(-99); }, standard() + "id=10094858", 321,
         [&] { return r5n.nFocus(); }, 321},
        {"SetFocus 250", [&] { return r5n.SetFocus(250); }, standard() + "id=10094858,value=250", 1,
         [&] { return sim.value(R5NControlID::Focus); }, 250},
        {"SetResolution 6", [&] { return r5n.SetResolution(6); },
         R5NCOM::requestPath(R5NPath::Resolution).toStdString() + "?6", 1, [&] { return sim.resolutionCode(); }, 6},
        {"GetFrameRate", [&] { return r5n.GetFrameRate().value_or(-99); },
         R5NCOM::requestPath(R5NPath::FrameRate).toStdString(), 3, [&] { return r5n.nFrameRate(); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the list would still hold the requests of earlier rows and the exact
        // comparison below would fail.
        sim.clearRequests();
        EXPECT_EQ(c.call(), c.result);
        // Comparing the whole list also rules out retries and extra read-backs: one wrapper call
        // is one request.
        EXPECT_EQ(sim.requests(), std::vector<std::string>{c.target});
        EXPECT_EQ(c.after(), c.afterValue);
    }
    EXPECT_TRUE(r5n.isLampComplete());
    EXPECT_TRUE(r5n.isFrameRateComplete());
}

// One request has to fill several held values at once. The expected 5 agrees with the values
// checked afterwards: current, minimum, maximum and default brightness, plus the power line
// frequency. Contrast is set on the camera but is not among them.
TEST_F(R5NTable, QueryAllFillsRangeAndPowerLine) {
    sim.setValue(R5NControlID::Brightness, 128);
    sim.setRange(R5NControlID::Brightness, -10, 200, 50);
    sim.setValue(R5NControlID::PowerLineFrequency, 1);
    sim.setValue(R5NControlID::Contrast, 7);
    // Checks the simulator first: if its reply did not use the tag form the client looks for, the
    // checks below would say nothing about the client.
    ASSERT_NE(sim.queryAllBody().find("<60295424>128</60295424>"), std::string::npos);
    EXPECT_EQ(r5n.QueryAllPropertyState(), 5);
    EXPECT_EQ(sim.requests(), std::vector<std::string>{R5NCOM::requestPath(R5NPath::QueryAll).toStdString()});
    EXPECT_EQ(r5n.nBrightness(), 128);
    EXPECT_EQ(r5n.nMinBrightness(), -10);
    EXPECT_EQ(r5n.nMaxBrightness(), 200);
    EXPECT_EQ(r5n.nDefaultBrightness(), 50);
    EXPECT_EQ(r5n.nPowerLineFrequency(), 1);
    EXPECT_TRUE(r5n.isQueryAllComplete());
    // No request fills the backlight range.
    EXPECT_EQ(r5n.nMinBacklightCompensation(), 0);
    EXPECT_EQ(r5n.nMaxBacklightCompensation(), 0);
}

TEST_F(R5NTable, NetworkStartSequence) {
    // The live view's calling order when a network camera starts.
    sim.setValue(R5NControlID::Rotate, 2);
    sim.setValue(R5NControlID::Lamp, 0);
    sim.setValue(R5NControlID::Freeze, 0);
    sim.setValue(R5NControlID::PowerLineFrequency, 1);
    sim.setFrameRateCode(3);
    LogCapture log;
    ASSERT_TRUE(r5n.QueryAllPropertyState());
    // Comparing the optional with a number fails both for a wrong value and for a failed read, so
    // the later steps start from a known state.
    ASSERT_EQ(r5n.GetRotate(), 2);
    ASSERT_TRUE(r5n.SetRotate(0));
    // Reading back after the write shows that the value 8 sent for rotate 0 really replaced the 2
    // the camera started with.
    ASSERT_EQ(r5n.GetRotate(), 0);
    ASSERT_EQ(r5n.GetLamp(), 0);
    ASSERT_EQ(r5n.GetFreeze(), 0);
    ASSERT_TRUE(r5n.SetResolution(3));
    ASSERT_EQ(r5n.GetFrameRate(), 3);
    ASSERT_EQ(r5n.GetPowerLineFrequency(), 1);
    EXPECT_EQ(r5n.GetFPS_withPLF_withFR(r5n.nPowerLineFrequency(), r5n.nFrameRate()), 50);
    // Nine requests for the nine calls above, in the same order. Working out the frame rate adds
    // none, since it uses held values.
    const std::vector<std::string> want = {
        R5NCOM::requestPath(R5NPath::QueryAll).toStdString(),
        vendor() + "id=524288",
        vendor() + "id=524288,value=8",
        vendor() + "id=524288",
        vendor() + "id=589824",
        vendor() + "id=655360",
        R5NCOM::requestPath(R5NPath::Resolution).toStdString() + "?3",
        R5NCOM::requestPath(R5NPath::FrameRate).toStdString(),
        standard() + "id=9963800",
    };
    EXPECT_EQ(sim.requests(), want);
    EXPECT_TRUE(log.contains("<* Lamp: 0 *>"));
    EXPECT_TRUE(log.contains("<* Freeze: 0 *>"));
    EXPECT_TRUE(log.contains("<* FrameRate: 3 *>"));
    EXPECT_TRUE(log.contains("<* SetResolution 3: OK"));
    EXPECT_TRUE(log.contains("FPS: 50"));
}

// The client already exists when the store is swapped, so the new path can only appear in the
// request if it is looked up at the time of the call and not kept from construction.
TEST_F(R5NTable, RequestPathsFollowTheSettingsStore) {
    QTemporaryDir dir;
    QVariant root;
    ASSERT_TRUE(readPlistFile(factorySettingsPath(), &root));
    QVariantMap map = root.toMap();
    // The nested map comes out as a copy, so the changed copy has to be put back under its key or
    // the new path would be lost.
    QVariantMap cgi = map.value("CameraCGI").toMap();
    cgi["VendorControlPath"] = "/alt/vendor?";
    map["CameraCGI"] = cgi;
    // Settings data is shared by the whole process. The old store is kept here and put back at the
    // end, so that later tests see the usual paths; the checks in between are non-fatal and cannot
    // skip that step.
    auto previous = gv().plistSettingsData();
    gv().setPlistSettingsData(std::make_shared<SettingsStore>(dir.filePath("Settings.plist"), map));
    sim.setValue(R5NControlID::Lamp, 1);
    EXPECT_EQ(r5n.GetLamp(), 1);
    EXPECT_EQ(sim.requests(), std::vector<std::string>{"/alt/vendor?id=589824"});
    gv().setPlistSettingsData(previous);
}

// Two calls on one client overlap, and neither may receive or overwrite the other's answer.
TEST_F(R5NTable, OverlappingCallsEachGetTheirOwnReply) {
    sim.setValue(R5NControlID::Lamp, 2);
    // 1500 ms leaves time for the second call to finish first and is still below the 2000 ms
    // time-out of the fixture.
    sim.setReplyMode(Mode::Late, 1500ms);
    std::optional<int> first;
    std::thread slow([&] { first = r5n.GetLamp(); });
    // The first request must have reached the camera before the reply mode changes. Otherwise it
    // could be answered as a normal request and the calls would not overlap.
    ASSERT_TRUE(pollUntil([&] { return sim.requestCount() == 1; }, 5ms, scaledDeadline(20000ms)));
    // The second call is answered at once with the camera's value then.
    sim.setReplyMode(Mode::Normal);
    sim.setValue(R5NControlID::Lamp, 3);
    EXPECT_EQ(r5n.GetLamp(), 3);
    // The first reply, still on its way, carries what the camera holds when it answers.
    sim.setValue(R5NControlID::Lamp, 1);
    // The variable written by the thread is a plain optional, so it may be read only after the
    // join.
    slow.join();
    EXPECT_EQ(first, 1);
}

TEST_F(R5NTable, AnAddressThatIsNotDottedIPv4SendsNothing) {
    for (const char* bad : {"", "camera.local", "127.0.0.61/evil?", "127.0.0.61:80"}) {
        r5n.setStr_ip_address(bad);
        EXPECT_EQ(r5n.GetLamp(), std::nullopt) << bad;
        EXPECT_FALSE(r5n.SetLamp(1)) << bad;
    }
    EXPECT_EQ(sim.requestCount(), 0u);
}

// One client goes through each kind of bad reply in turn. The phases build on each other: the held
// lamp value 3 from the first late reply is what the later failures must leave alone.
TEST_F(R5NFailures, LateNeverAndMalformedReplies) {
    sim.setValue(R5NControlID::Lamp, 2);
    ASSERT_EQ(r5n.GetLamp(), 2);
    ASSERT_TRUE(r5n.QueryAllPropertyState());
    // Kept as the reference for the failed and the empty query-all replies below, neither of which
    // may change it.
    const int brightness = r5n.nBrightness();
    LogCapture log;

    // Late, but within the time-out: the value arrives.
    sim.setValue(R5NControlID::Lamp, 3);
    sim.setReplyMode(Mode::Late, 300ms);
    EXPECT_EQ(r5n.GetLamp(), 3);

    // Later than the time-out: the calls fail and the values stay.
    r5n.setRequestTimeout(250ms);
    sim.setReplyMode(Mode::Late, 1500ms);
    // The camera now holds 1, so if it shows 2 at the end of the test, that can only come from the
    // SetLamp(2) that is about to time out.
    sim.setValue(R5NControlID::Lamp, 1);
    EXPECT_EQ(r5n.GetLamp(), std::nullopt);
    EXPECT_EQ(r5n.nLamp(), 3);
    EXPECT_FALSE(r5n.SetLamp(2));

    // Never: every wrapper still returns, failed.
    sim.setReplyMode(Mode::Never);
    EXPECT_EQ(r5n.GetRotate(), std::nullopt);
    EXPECT_FALSE(r5n.SetBrightness(10));
    EXPECT_FALSE(r5n.SetResolution(0));
    EXPECT_FALSE(r5n.QueryAllPropertyState());
    // The query-all flag stands for success and drops after a failure, unlike the freeze flag,
    // which is true once a failed operation has ended.
    EXPECT_FALSE(r5n.isQueryAllComplete());
    EXPECT_TRUE(log.containsText("<* ** Error:"));
    EXPECT_EQ(r5n.nBrightness(), brightness);
    EXPECT_EQ(r5n.GetFrameRate(), std::nullopt);
    EXPECT_EQ(r5n.nFrameRate(), 0);  // a failed frame-rate read gives code 0
    EXPECT_EQ(r5n.GetFPS_withPLF_withFR(1, r5n.nFrameRate()), 30);

    // Malformed: tag pair missing, no digits, nothing recognisable.
    r5n.setRequestTimeout(2000ms);
    sim.setReplyMode(Mode::Malformed);
    EXPECT_EQ(r5n.GetLamp(), std::nullopt);
    EXPECT_EQ(r5n.nLamp(), 3);
    EXPECT_EQ(r5n.GetFocus(), std::nullopt);
    EXPECT_TRUE(log.containsText("GetFocus response:<10094858>"));
    // The camera holds 3, so the 0 read below comes from parsing text without digits and not from
    // a real code. This read succeeds with 0, whereas the timed-out one above gave no value.
    sim.setFrameRateCode(3);
    EXPECT_EQ(r5n.GetFrameRate(), 0);  // "fast" has no digits
    EXPECT_EQ(r5n.nFrameRate(), 0);
    // An answer without values is an answer: the values held stay.
    EXPECT_EQ(r5n.QueryAllPropertyState(), 0);
    EXPECT_TRUE(log.contains("<* ** Error:the reply carries no property values ** *>"));
    EXPECT_EQ(r5n.nBrightness(), brightness);

    // An HTTP error is a failure too, also for sets.
    sim.setReplyMode(Mode::ServerError);
    EXPECT_FALSE(r5n.SetLamp(1));
    EXPECT_EQ(r5n.GetLamp(), std::nullopt);

    // The set that timed out on our side still reached the camera.
    ASSERT_TRUE(pollUntil([&] { return sim.value(R5NControlID::Lamp) == 2; }, 5ms, scaledDeadline(20000ms)));
    sim.setReplyMode(Mode::Normal);
    EXPECT_EQ(r5n.GetLamp(), 2);
}

// Checks the limit from both sides, with a declared length and with chunks. With a length the
// client can refuse from the header; chunked data announces no total, so the bytes have to be
// counted as they come in.
TEST_F(R5NFailures, RepliesPastTheSizeLimitFailTheRequest) {
    const std::string url = "http://" + sim.address() + R5NCOM::requestPath(R5NPath::QueryAll).toStdString();
    sim.setReplyMode(Mode::Oversized);
    struct Case {
        size_t bytes;
        bool chunked;
        bool ok;
    } cases[] = {
        {kHttpMaxBodyBytes, false, true},
        {kHttpMaxBodyBytes, true, true},
        {kHttpMaxBodyBytes + 1, false, false},
        {kHttpMaxBodyBytes + 1, true, false},
        {size_t(1) << 30, false, false},  // a gigabyte, declared up front
        {size_t(1) << 30, true, false},   // a gigabyte in chunks: read up to the limit only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.chunked ? " chunked" : " with length"));
        sim.setOversizedBody(c.bytes, c.chunked);
        const HttpResult r = HttpGetSync(url, 10000ms);
        EXPECT_EQ(r.ok, c.ok) << r.errorText;
        if (c.ok) {
            EXPECT_EQ(r.body.size(), c.bytes);
        } else {
            // A refused reply delivers no partial body, so a caller cannot parse a cut-off answer
            // by mistake.
            EXPECT_TRUE(r.body.empty());
            EXPECT_EQ(r.errorText, "reply larger than 1048576 bytes");
        }
    }
    // The command fails as any failed request does: logged, values kept.
    const int brightness = r5n.nBrightness();
    LogCapture log;
    // The simulator is still set to the last case, a gigabyte in chunks, so the command runs into
    // the same limit as the direct request did.
    EXPECT_FALSE(r5n.QueryAllPropertyState());
    EXPECT_TRUE(log.contains("<* ** Error:reply larger than 1048576 bytes ** *>"));
    EXPECT_EQ(r5n.nBrightness(), brightness);
}

TEST_F(R5NFailures, RefusedPortFailsAtOnce) {
    R5NCOM other;
    other.setStr_ip_address("127.0.0.64");  // nothing listens there
    EXPECT_EQ(other.GetLamp(), std::nullopt);
    EXPECT_FALSE(other.SetFreeze(1));
    EXPECT_TRUE(other.isFreezeComplete());  // the operation finished, failed
}

// The callback version must report a failed connection through its callback. The variables it
// captures by reference live in this test, so the test has to wait for it before returning.
TEST(HttpGet, CompletesOnceOnFailure) {
    std::atomic<int> calls{0};
    HttpResult got;
    std::mutex m;
    HttpGet("http://127.0.0.65/nothing", 1000ms, [&](const HttpResult& r) {
        std::lock_guard lock(m);
        got = r;
        // Counted while the lock is held, after the result is stored. The test takes the same lock
        // once it sees the count, so it reads a complete result and the callback is done with it.
        ++calls;
    });
    ASSERT_TRUE(pollUntil([&] { return calls.load() == 1; }, 5ms, scaledDeadline(20000ms)));
    std::lock_guard lock(m);
    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.errorCode, 0);
    EXPECT_FALSE(got.errorText.empty());
}

// The status takes three values: 1 after a check that was answered, 0 before a check or after a
// failed one, and -1 while one is running.
TEST_F(R5NAccessPoint, StatusCheck) {
    EXPECT_EQ(r5n.GetAPQueryAllStatus(), 0);  // before any check
    LogCapture log;

    // The camera answers.
    EXPECT_EQ(r5n.AP_QueryAll(), 1);
    EXPECT_EQ(r5n.GetAPQueryAllStatus(), 1);
    EXPECT_TRUE(r5n.isQueryAllComplete());
    EXPECT_TRUE(log.contains("<* * AP Mode connect check... * *>"));
    EXPECT_TRUE(log.containsText("<* CGI:<26740992>"));

    // The port refuses.
    R5NCOM refused;
    refused.setStr_ip_address("127.0.0.66");
    EXPECT_EQ(refused.AP_QueryAll(), 0);
    EXPECT_FALSE(refused.isQueryAllComplete());
    EXPECT_TRUE(log.containsText("<* * Error code:"));

    // The camera never answers: the check ends by its own time-out. Meanwhile
    // the status reads as pending, which the hand-off's poll takes as "not yet".
    sim.setReplyMode(Mode::Never);
    std::atomic<bool> finished{false};
    // Neither 0, 1 nor the pending -1, so the 0 expected after the join must have been written by
    // the check.
    int64_t result = -2;
    const auto started = std::chrono::steady_clock::now();
    // The check blocks until it is answered or gives up, so it needs its own thread for the
    // pending status to be seen from here.
    std::thread check([&] {
        result = r5n.AP_QueryAll();
        finished = true;
    });
    // The answered check at the top was request one; the second is the one now left waiting.
    ASSERT_TRUE(pollUntil([&] { return sim.requestCount() >= 2; }, 5ms, scaledDeadline(20000ms)));
    EXPECT_EQ(r5n.GetAPQueryAllStatus(), -1);
    // As an unsigned number -1 is 18446744073709551615, so a poll that takes values below 2 as a
    // final result keeps waiting.
    EXPECT_GE(static_cast<uint64_t>(r5n.GetAPQueryAllStatus()), 2u);
    EXPECT_FALSE(finished.load());
    check.join();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(r5n.GetAPQueryAllStatus(), 0);
    // The bound is the check's own time-out plus slack for slow machines, not the request time-out
    // set by the fixture.
    EXPECT_LT(elapsed, kR5NAPCheckTimeout + scaledDeadline(20000ms)) << "its own time-out, not a wait without end";
}
