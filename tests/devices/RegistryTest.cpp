// SPDX-License-Identifier: GPL-3.0-or-later
// The device registry on fake cameras and microphones.

#include <gtest/gtest.h>

#include "DevicesTestUtil.h"
#include "support/TestUtil.h"

namespace {

// Checks the device registry against cameras and microphones that exist only in the fake capture
// backend. A test opens a scope, adds devices, runs a search on the shared registry and compares
// the resulting list with a table, row by row and in order. The registry outlives a test, so a
// list is filled anew in the test that reads it. A fake device added under a short id is found
// under that id with "fake:" in front. The last tests leave the registry aside and check the
// capture layer below it: format codes, listing and the removal notice.
const QString kR5NModel = QStringLiteral("UVC Camera VendorID_12145 ProductID_20993");  // 0x2F71 / 0x5201
const QString kR5KModel = QStringLiteral("UVC Camera VendorID_12145 ProductID_20994");

TEST(Registry, SupportedModelTableOfThisBuild) {
    auto reg = FindMyDevice2::sharedInstance();
    // Set to the opposite of the expected result, so the false checked below must come from
    // building the table.
    gv().setIsBrandSupportStopMotion(true);
    reg->create_SupportBuiltInDevices();
    auto rows = listItems(reg->arraySupportBuiltInDevices());
    // Stops the test on a wrong count, since the loop reads the expected rows by the same index.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(gv().isBrandSupportStopMotion());  // group 2 decides
    struct Expect {
        const char* family;
        bool lamp, freeze;
    } const expect[] = {{"R5N", true, true}, {"R5K", true, false}, {"R3B", false, false}, {"KT52RM", false, false}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = *rows[i];
        EXPECT_EQ(r.strEU_Class, expect[i].family);
        EXPECT_EQ(r.isSupportEU_Lamp, expect[i].lamp);
        EXPECT_EQ(r.isSupportEU_Freeze, expect[i].freeze);
        // Rotate shares the freeze column because the two go together in this table: only R5N has
        // them.
        EXPECT_EQ(r.isSupportEU_Rotate, expect[i].freeze);
        EXPECT_TRUE(r.isSupportEU_OneButtonAF);
        EXPECT_FALSE(r.isSupportEU_SerialNum);
        EXPECT_FALSE(r.isSupportEU_FWVer);
        EXPECT_TRUE(r.isInclude_Audio);
        EXPECT_EQ(r.nDefaultResolutionWidth, 1920);
        EXPECT_EQ(r.nDefaultResolutionHeight, 1080);
        // The same two ids appear in two spellings. The video model has them in decimal, as in
        // VendorID_12145 ProductID_20993, and the audio model in hex.
        EXPECT_EQ(r.strModelID_Video_Dec,
                  QStringLiteral("UVC Camera VendorID_%1 ProductID_%2").arg(r.lVID).arg(r.lPID));
        // Four digits each, filled with zeros and in capitals: 12145 and 20993 give ":2F71:5201".
        // Only the end is compared, as the text before it differs by model.
        EXPECT_TRUE(r.strModelID_Audio_Hex.endsWith(QStringLiteral(":%1:%2")
                                                        .arg(r.lVID, 4, 16, QLatin1Char('0'))
                                                        .arg(r.lPID, 4, 16, QLatin1Char('0'))
                                                        .toUpper()))
            << r.strModelID_Audio_Hex.toStdString();
        // These rows describe models, not connected cameras, so they have no device, unique id or
        // display name until a search matches one.
        EXPECT_FALSE(r.device);
        EXPECT_TRUE(r.strUniqueID.isNull());
        EXPECT_TRUE(r.strDisplayLocalizedName.isNull());
    }
    EXPECT_EQ(rows[0]->strLocalizedName_Video, "Overhead R5N");
    EXPECT_EQ(rows[0]->strModelID_Video_Dec, kR5NModel);
}

// Runs one search over a supported camera, one that only sounds like it, foreign ones and built-in
// ones, and checks how each is classed and what defaults it gets.
TEST(Registry, MatchingTableOnFakeCameras) {
    // The R3B camera is missing from this list and the search drops it, although its name is that
    // of a supported family. The phone and the two built-in cameras are not listed either but are
    // still found.
    FakeDevicesScope scope({"fake:r5n", "fake:nameonly", "fake:other"});
    // The order matters: this microphone gets index 0 and the R5N one index 1, which is the number
    // the R5N camera must refer to below.
    addFakeMic("mic-builtin", "Built-in Microphone", "ALSA:HDA");
    addFakeMic("mic-r5n", "Overhead R5N", "Overhead R5N:2F71:5201");
    addFakeCamera("builtin-ft", "FaceTime HD Camera", "Apple Camera VendorID_1452", true);
    addFakeCamera("r5n", "Overhead R5N", kR5NModel);
    addFakeCamera("nameonly", "Overhead R5K Pro", "UVC Camera VendorID_1 ProductID_2");
    addFakeCamera("unreachable", "Overhead R3B", "UVC Camera VendorID_12145 ProductID_12801");
    addFakeCamera("phone", "Alex's Camera", "iPhone15,2");
    addFakeCamera("other", "USB2.0 Webcam", "UVC Camera VendorID_3141 ProductID_25446");
    addFakeCamera("builtin-int", "Integrated Camera", "UVC Camera VendorID_1 ProductID_3", true);

    LogCapture log;
    auto reg = FindMyDevice2::sharedInstance();
    reg->findDevices(ConnectionType_USB);
    EXPECT_TRUE(log.contains("< FindMyDevice2, findDevices, nConnectionType=0 >"));
    // Seven cameras were added, two of them as built-in. The five others include the unreachable
    // one, so the count is taken before that one is dropped.
    EXPECT_TRUE(log.contains("< Find External count:5 >"));
    // In this message isBuiltIn means that the model is in the table of supported ones. This
    // camera was not added as a built-in one and still shows 1.
    EXPECT_TRUE(log.contains("< Find:Overhead R5N, isBuiltIn:1 >"));
    EXPECT_TRUE(log.contains("< Find:Overhead R5K Pro, isBuiltIn:0 >"));
    EXPECT_FALSE(log.containsText("Find:Overhead R3B"));

    auto cams = listItems(reg->arrayDetectVideoDevices());
    // The mic column is an index into the list of found microphones, with -1 for none.
    struct Row {
        const char* uid;
        const char* name;
        int64_t type;
        const char* family;
        int w, h;
        int64_t mic;
    } const expect[] = {
        {"fake:r5n", "Overhead R5N", DeviceType_Supported, "R5N", 1920, 1080, 1},
        {"fake:nameonly", "Overhead R5K Pro", DeviceType_Other, "Invalid", 0, 0, -1},
        {"fake:phone", "Alex's Camera", DeviceType_AppleCamera, "Invalid", 1280, 720, -1},
        {"fake:other", "USB2.0 Webcam", DeviceType_Other, "Invalid", 0, 0, -1},
        {"fake:builtin-ft", "FaceTime HD Camera", DeviceType_AppleCamera, "Invalid", 1280, 720, -1},
        {"fake:builtin-int", "Integrated Camera", DeviceType_Other, "Invalid", 1280, 720, -1},
    };
    // External cameras come first in the order they were added, then the built-in ones, although
    // one of those was added before all others. A name such as Overhead R5K Pro is not enough for
    // a match when the ids differ. Unknown external cameras have no default size, while a built-in
    // one gets 1280 x 720 even when its type is Other.
    ASSERT_EQ(cams.size(), std::size(expect));
    for (size_t i = 0; i < cams.size(); ++i) {
        SCOPED_TRACE(expect[i].uid);
        const auto& c = *cams[i];
        EXPECT_EQ(c.strUniqueID, expect[i].uid);
        EXPECT_EQ(c.strLocalizedName_Video, expect[i].name);
        EXPECT_EQ(c.nDeviceType, expect[i].type);
        EXPECT_EQ(c.strEU_Class, expect[i].family);
        EXPECT_EQ(c.nDefaultResolutionWidth, expect[i].w);
        EXPECT_EQ(c.nDefaultResolutionHeight, expect[i].h);
        EXPECT_EQ(c.indexOfDetectAudioDevices, expect[i].mic);
        // The number in front is the position in the found list, so the first camera reads "0:
        // Overhead R5N".
        EXPECT_EQ(c.strDisplayLocalizedName, QStringLiteral("%1: %2").arg(i).arg(expect[i].name));
        ASSERT_TRUE(c.device);
        EXPECT_EQ(c.device->uniqueID, c.strUniqueID);
        // An unmatched camera must not carry over values from a supported model: no ids, no extra
        // functions and no audio.
        if (c.nDeviceType != DeviceType_Supported) {
            EXPECT_EQ(c.strModelID_Video_Hex, "Invalid");
            EXPECT_EQ(c.lVID, 0);
            EXPECT_FALSE(c.isSupportEU_Lamp || c.isSupportEU_Freeze || c.isSupportEU_OneButtonAF || c.isInclude_Audio);
            EXPECT_EQ(c.strLocalizedName_Audio, "");
            // A null string also compares equal to "", so the line above cannot tell the two
            // apart. The field has to be empty but set.
            EXPECT_FALSE(c.strLocalizedName_Audio.isNull());
        }
    }
    EXPECT_EQ(cams[0]->strModelID_Video_Dec, kR5NModel);
    EXPECT_TRUE(cams[0]->isSupportEU_Lamp);
    EXPECT_EQ(cams[1]->strModelID_Video_Dec, "UVC Camera VendorID_1 ProductID_2");  // the reported id
    EXPECT_TRUE(reg->hasSupportBuiltInDevice());
    EXPECT_TRUE(reg->hasOtherUVCDevice());
    EXPECT_TRUE(reg->hasAppleFaceTimeDevice());

    auto mics = listItems(reg->arrayDetectAudioDevices());
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_TRUE(mics[0]->isSystemBuiltInMic);
    EXPECT_FALSE(mics[1]->isSystemBuiltInMic);
    EXPECT_EQ(mics[1]->strDisplayLocalizedName, "1: Overhead R5N");
}

// Follows one camera through being found, unplugged and plugged in again. It has no microphone
// this time, which must not keep it from being matched.
TEST(Registry, MatchedCameraWithoutItsMicrophoneAndFlagsReset) {
    FakeDevicesScope scope({"fake:r5n"});
    addFakeCamera("r5n", "Overhead R5N", kR5NModel);
    auto reg = FindMyDevice2::sharedInstance();
    reg->findDevices(ConnectionType_USB);
    // Kept over the next search to show that a search puts a new list in place and does not change
    // the one handed out.
    auto first = reg->arrayDetectVideoDevices();
    ASSERT_EQ(listCount(first), 1u);
    EXPECT_EQ(listAt(first, 0)->indexOfDetectAudioDevices, -1);
    EXPECT_TRUE(reg->hasSupportBuiltInDevice());

    // The camera is unplugged: the next search finds nothing and clears the flags,
    // while the list a reader still holds stays as it was.
    FakeCaptureBackend::removeDevice("r5n");
    // The record stays, but its device is shared with the backend and so tells at once that it is
    // gone.
    EXPECT_FALSE(listAt(first, 0)->device->isConnected());
    reg->findDevices(ConnectionType_USB);
    EXPECT_EQ(listCount(reg->arrayDetectVideoDevices()), 0u);
    EXPECT_FALSE(reg->hasSupportBuiltInDevice());
    EXPECT_FALSE(reg->hasOtherUVCDevice());
    EXPECT_EQ(listAt(first, 0)->strLocalizedName_Video, "Overhead R5N");

    // Another connection type only records the type.
    addFakeCamera("r5n", "Overhead R5N", kR5NModel);
    reg->findDevices(ConnectionType_WiFiSTA);
    EXPECT_EQ(reg->nConnectionType(), ConnectionType_WiFiSTA);
    // The camera is back by now, so a list that is still empty shows that no USB search was run.
    EXPECT_EQ(listCount(reg->arrayDetectVideoDevices()), 0u);
}

// A microphone counts as built in by its name, as the first one, or by the fourth argument, as the
// second one. A built-in headphone input has a flag of its own and is not taken for the
// microphone.
TEST(Registry, MicrophoneFlags) {
    FakeDevicesScope scope;
    addFakeMic("a", "Built-in Microphone", "x");
    addFakeMic("b", "Mic", "x", "AppleHDAEngineInput:BuiltInMicrophoneDevice");
    addFakeMic("c", "Line", "x", "AppleHDAEngineInput:BuiltInHeadphoneInputDevice");
    addFakeMic("d", "USB Mic", "USB Mic:0D8C:0014", "USBAudio:USB Mic: Audio (hw:2,0)");
    auto reg = FindMyDevice2::sharedInstance();
    // Fills the microphone list alone, without a camera search.
    reg->findUSBAudioDevices();
    auto mics = listItems(reg->arrayDetectAudioDevices());
    ASSERT_EQ(mics.size(), 4u);
    const bool builtIn[] = {true, true, false, false};
    const bool headphone[] = {false, false, true, false};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mics[i]->isSystemBuiltInMic, builtIn[i]) << i;
        EXPECT_EQ(mics[i]->isBuiltInHeadphone, headphone[i]) << i;
        EXPECT_EQ(mics[i]->device->mediaType, MediaType::Audio);
    }
    EXPECT_EQ(mics[3]->strModelID, "USB Mic:0D8C:0014");
}

// Checks which modes of a camera are offered. Packed YUV is left out when there is something
// better, and the remaining modes keep the camera's order.
TEST(Registry, FormatFiltering) {
    FakeDevicesScope scope;
    using FakeCaptureBackend::makeFormat;
    // Has no frame rates, to show that such a mode is still listed.
    auto noRange = makeFormat("dmb1", 640, 480, 0, 0);
    auto dev = addFakeCamera("f", "Cam", "m", false,
                             {makeFormat("yuvs", 640, 480), makeFormat("dmb1", 1920, 1080, 30, 5),
                              makeFormat("2vuy", 1280, 720), makeFormat("420v", 1280, 720, 60, 60), noRange});
    auto reg = FindMyDevice2::sharedInstance();
    auto formats = listItems(reg->findDeviceFormats(dev));
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0]->codeType, fourCC("dmb1"));
    EXPECT_EQ(formats[0]->width, 1920);
    EXPECT_EQ(formats[0]->height, 1080);
    EXPECT_EQ(formats[0]->strDisplayDescription, "1920 x 1080");
    // Rate and duration run in opposite directions: the highest rate of 30 gives the shortest
    // frame of 1/30 s, the lowest of 5 the longest of 1/5 s.
    EXPECT_DOUBLE_EQ(formats[0]->minFrameDuration.seconds(), 1.0 / 30);
    EXPECT_DOUBLE_EQ(formats[0]->maxFrameDuration.seconds(), 1.0 / 5);
    EXPECT_TRUE(formats[0]->strFormatDescription.contains("'dmb1' 1920x1080"));
    // The entry keeps a link to the camera's own mode. Its position has shifted, as entry 0 here
    // is mode 1 of the camera.
    EXPECT_EQ(formats[0]->format, dev->formats[1]);
    EXPECT_EQ(formats[0]->nCGIValue, 0);
    EXPECT_FALSE(formats[0]->isSupportCGIFormat);
    EXPECT_EQ(formats[1]->codeType, fourCC("420v"));
    // Without rates there is nothing to divide by, so both durations stay at their default value.
    EXPECT_EQ(formats[2]->minFrameDuration, MediaTime{});
    EXPECT_EQ(formats[2]->maxFrameDuration, MediaTime{});

    // Packed YUV alone is the camera's only road: listed.
    auto only422 = addFakeCamera("g", "Cam2", "m", false, {makeFormat("yuvs", 640, 480), makeFormat("2vuy", 320, 240)});
    const auto packed = listItems(reg->findDeviceFormats(only422));
    // Both packed modes are back, in the camera's order, so leaving them out depends on what else
    // the camera offers.
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0]->codeType, fourCC("yuvs"));
    EXPECT_EQ(packed[1]->codeType, fourCC("2vuy"));
    // A mode the capture cannot turn into a picture is never listed.
    auto h264 = makeFormat("avc1", 1920, 1080);
    h264.v4l2PixelFormat = 0x34363248;  // V4L2_PIX_FMT_H264
    auto undecodable = addFakeCamera("h", "Cam3", "m", false, {h264});
    EXPECT_EQ(listCount(reg->findDeviceFormats(undecodable)), 0u);
    // No device gives an empty list, so a caller need not check first.
    EXPECT_EQ(listCount(reg->findDeviceFormats(nullptr)), 0u);
}

// The modes of a network camera come from its family name alone, so no device has to be added
// here. They have no capture format, description or frame duration, but carry a CGI value instead.
TEST(Registry, NetworkFormats) {
    auto reg = FindMyDevice2::sharedInstance();
    auto formats = listItems(reg->findWiFiDeviceFormats("R5N"));
    ASSERT_EQ(formats.size(), 3u);
    // Width, height and CGI value. The last one is not the list position: 3840 x 2160 is entry 2
    // and has the value 6.
    const int expect[3][3] = {{1920, 1080, 0}, {1024, 768, 3}, {3840, 2160, 6}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(formats[i]->width, expect[i][0]);
        EXPECT_EQ(formats[i]->height, expect[i][1]);
        EXPECT_EQ(formats[i]->nCGIValue, expect[i][2]);
        EXPECT_TRUE(formats[i]->isSupportCGIFormat);
        EXPECT_FALSE(formats[i]->format);
        EXPECT_TRUE(formats[i]->strFormatDescription.isNull());
        EXPECT_EQ(formats[i]->minFrameDuration, MediaTime{});
        EXPECT_EQ(formats[i]->strDisplayDescription, QStringLiteral("%1 x %2").arg(expect[i][0]).arg(expect[i][1]));
    }
    EXPECT_EQ(listCount(reg->findWiFiDeviceFormats("R5B")), 0u);
    // The family name must match in case too, so "r5n" finds nothing.
    EXPECT_EQ(listCount(reg->findWiFiDeviceFormats("r5n")), 0u);
}

// Records start out with zeros and null strings rather than random values.
TEST(Registry, FreshRecordsReadZero) {
    MyVideo2 v;
    EXPECT_EQ(v.nDeviceType, 0);
    // 0 is also a valid microphone index. Only a search sets -1 for none, so a fresh record must
    // not be read as having no microphone.
    EXPECT_EQ(v.indexOfDetectAudioDevices, 0);
    EXPECT_TRUE(v.strLocalizedName_Video.isNull());
    EXPECT_FALSE(v.device);
    MyWiFiDevice2 w;
    EXPECT_TRUE(w.str_devname.isNull());
    MyVideoFormat2 f;
    EXPECT_EQ(f.maxFrameDuration, MediaTime{});
}

// A V4L2 code holds its first character in the lowest byte: 0x56595559 read from the low end is 59
// 55 59 56, or YUYV. The capture side has its own codes for the same formats, and the table is
// checked in both directions.
TEST(CaptureDevice, FourCharacterCodes) {
    EXPECT_EQ(fourCCString(fourCC("yuvs")), "yuvs");
    EXPECT_EQ(codeTypeForV4L2PixelFormat(0x56595559 /* YUYV */), fourCC("yuvs"));
    EXPECT_EQ(codeTypeForV4L2PixelFormat(0x59565955 /* UYVY */), fourCC("2vuy"));
    EXPECT_EQ(codeTypeForV4L2PixelFormat(0x47504A4D /* MJPG */), fourCC("dmb1"));
    EXPECT_EQ(codeTypeForV4L2PixelFormat(0x3231564E /* NV12 */), fourCC("420v"));
    // A format without a code of its own keeps its four characters, so it can still be read in a
    // log.
    EXPECT_EQ(fourCCString(codeTypeForV4L2PixelFormat(0x34363248 /* H264 */)), "H264");
    EXPECT_EQ(v4l2PixelFormatForCodeType(fourCC("dmb1")), 0x47504A4Du);
}

// Within the scope only the fakes may show up, so a real camera on the test machine cannot change
// the counts.
TEST(CaptureDevice, FakesOnlyListingAndRemovalListener) {
    FakeDevicesScope scope;
    auto cam = addFakeCamera("x", "Cam", "m");
    addFakeMic("m", "Mic", "mm");
    auto video = CaptureDevice::devicesWithMediaType(MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_TRUE(video[0]->isFake);
    EXPECT_EQ(CaptureDevice::deviceWithUniqueID("fake:x"), cam);
    std::vector<QString> removed;
    // The listener gets the device itself, and fakeID is the short id without the "fake:" in
    // front.
    int id = FakeCaptureBackend::addRemovalListener([&](const CaptureDevicePtr& d) { removed.push_back(d->fakeID); });
    FakeCaptureBackend::removeDevice("x");
    // The listener holds a reference to the local vector, so it has to be taken out before the
    // test ends.
    FakeCaptureBackend::removeRemovalListener(id);
    EXPECT_EQ(removed, std::vector<QString>{"x"});
    // The pointer held here keeps the device object alive after its removal; it is only no longer
    // connected, listed or found by its id.
    EXPECT_FALSE(cam->isConnected());
    EXPECT_TRUE(CaptureDevice::devicesWithMediaType(MediaType::Video).empty());
    EXPECT_EQ(CaptureDevice::deviceWithUniqueID("fake:x"), nullptr);
}

}  // namespace
