// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Localized.h"
#include "platform/Plist.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"
#include "support/NulPlists.h"
#include "support/TestUtil.h"

// Checks the small platform helpers one at a time: text and number parsing, the flip between
// bottom-left and top-left coordinates, property lists, log escaping and listeners, stored
// folders, text lookup and alerts. Many tests run a table of inputs through one function and name
// the failing row in the message. The tests of stored folders create a TempHome before they touch
// any path. The alert test needs the main thread to run events while a worker waits for its
// answer.
TEST(StringUtil, IntegerValueReadsLeadingDigits) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {{"1", 1}, {"  42abc", 42}, {"-3", -3}, {"+7", 7}, {"abc", 0}, {"", 0}, {"1.9", 1}, {"0x10", 0}};
    for (auto& c : cases) EXPECT_EQ(integerValue(QString(c.text)), c.value) << c.text;
    EXPECT_EQ(integerValue(QString()), 0);
}

// QString::contains answers true for an empty needle, so this helper differs from it on purpose of
// the first check and cannot simply be replaced by it.
TEST(StringUtil, EmptyNeedleIsNeverContained) {
    EXPECT_FALSE(containsString(QString("anything"), QString("")));
    EXPECT_TRUE(containsString(QString("UVC Camera VendorID_1"), QString("VendorID")));
    EXPECT_FALSE(containsString(QString("abc"), QString("ABC")));  // case-sensitive
}

TEST(Geometry, YUpRectMapsToTopLeftAndBack) {
    // A 100x50 box at the bottom-left corner of a 400x300 area sits at y 250 in Qt terms.
    Rect r = makeRect(0, 0, 100, 50);
    // The top edge is area height minus y minus box height: 300 - 0 - 50 = 250. The same sum turns
    // 250 back into 0, which is why one height serves both directions.
    QRectF q = toTopLeft(r, 300);
    EXPECT_EQ(q, QRectF(0, 250, 100, 50));
    EXPECT_EQ(fromTopLeft(q, 300), r);
    EXPECT_TRUE(rectContainsPoint(r, {0, 0}));
    EXPECT_FALSE(rectContainsPoint(r, {100, 10}));  // far edge is outside
}

TEST(Plist, WritesAtomicallyOwnerOnlyAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.plist";
    // The name holds quotes, angle brackets and an ampersand, which XML has to escape. The data
    // starts with a zero byte, so its length of 2 is passed explicitly; without it QByteArray
    // would stop at that byte and be empty.
    QVariantMap root{{"Version", qint64(3)},
                     {"Name", "Cam \"1\" <&>"},
                     {"List", QVariantList{"a", "b"}},
                     {"Data", QByteArray("\x00\x01", 2)},
                     {"Flag", true}};
    ASSERT_TRUE(writePlistFileAtomic(path, root));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QVariant back;
    ASSERT_TRUE(readPlistFile(path, &back));
    EXPECT_EQ(back.toMap(), root);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary left behind
}

// The character reference needs its own case: "&#0;" contains no zero byte, so a search of the raw
// input for zeros would let it through to the parser.
TEST(Plist, ANulCharacterMakesTheListUnreadableInsteadOfEndingTheProcess) {
    struct Case {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"XML string", NulPlists::xmlString()},
        {"XML key", NulPlists::xmlKey()},
        {"XML character reference", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key>"
                                    "<string>a&#0;b</string></dict></plist>"},
        {"binary string", NulPlists::binaryString()},
        {"binary key", NulPlists::binaryKey()},
    };
    for (const Case& c : cases) {
        QVariant out;
        EXPECT_FALSE(parsePlist(c.bytes, &out)) << c.label;
    }
    // Strings are read whole, with their length.
    QVariant out;
    ASSERT_TRUE(parsePlist("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key>"
                           "<string>\xc3\xa4 &lt;b&gt; \xe2\x82\xac</string></dict></plist>",
                           &out));
    // The expected text has 7 characters but takes 10 bytes in UTF-8 (2 for the first letter, 3
    // for the last). A reader that mixed up the two lengths would cut the end off.
    EXPECT_EQ(out.toMap().value("A").toString(), QString::fromUtf8("\xc3\xa4 <b> \xe2\x82\xac"));
}

TEST(SysLog, ControlCharactersAreWrittenAsEscapes) {
    // Tabs, backslashes and printable UTF-8 pass unchanged, and line feeds at the end are dropped.
    // C1 controls are two bytes in UTF-8, so c2 9b is escaped while c2 a0, just past that range,
    // stays. The row with the zero byte gives its length of 13, or std::string would end after
    // "nul".
    struct Case {
        std::string in, line;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"\ttabbed\tout", "\ttabbed\tout"},
        {std::string("nul\0esc\x1b del\x7f", 13), "nul\\x00esc\\x1b del\\x7f"},
        {"C1 \xc2\x9b csi, \xc2\xa0 no-break space", "C1 \\xc2\\x9b csi, \xc2\xa0 no-break space"},
        {"back\\slash \xc3\xa4", "back\\slash \xc3\xa4"},
        {"ends with line feeds\n\n", "ends with line feeds"},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the count at one line; a line feed that got through
        // unescaped could split the text or change what is compared.
        LogCapture log;
        SysLog(c.in);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.line);
    }
    // Texts of the day's log keep the line feeds that begin and end them.
    EXPECT_EQ(escapeControlCharactersInside("\n< Cam\nForged >\n"), "\n< Cam\\nForged >\n");
    // A text of nothing but line feeds is all beginning and end, so there is no inside to escape.
    EXPECT_EQ(escapeControlCharactersInside("\n\n"), "\n\n");
    EXPECT_EQ(escapeControlCharactersInside("x\ry"), "x\\ry");
}

// removeLogListener has to wait out a call that is already running on the writer thread. The
// listener holds a raw pointer to the counter, and the counter is freed right after the removal
// returns.
TEST(SysLog, ARemovedListenerIsNeverCalledAgain) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) SysLog("from another thread");
    });
    for (int i = 0; i < 200; ++i) {
        auto seen = std::make_unique<std::atomic<int>>(0);
        const int id = addLogListener([p = seen.get()](const std::string&) { ++*p; });
        std::this_thread::yield();
        removeLogListener(id);
        seen.reset();  // a late call would touch freed memory
    }
    stop = true;
    writer.join();
}

TEST(Plist, RejectsWhatIsNotAPropertyList) {
    QVariant out;
    EXPECT_FALSE(parsePlist(QByteArray(), &out));
    EXPECT_FALSE(parsePlist("not a plist at all", &out));
    EXPECT_FALSE(parsePlist("<?xml version=\"1.0\"?><plist><dict><key>A</key>", &out));
}

TEST(UserDefaults, BookmarkResolvesOnlyForAWritableFolder) {
    TempHome home;
    const QString folder = home.path() + "/out";
    QDir().mkpath(folder);
    QString resolved;
    EXPECT_TRUE(resolveFolderBookmark(bookmarkDataForFolder(folder), &resolved));
    EXPECT_EQ(resolved, folder);
    EXPECT_TRUE(fileURLAbsoluteString(folder).endsWith("/out/"));
    QDir(folder).removeRecursively();
    // The bookmark data can still be made from the path after the folder is gone, so the refusal
    // has to come from looking at the disk while resolving.
    EXPECT_FALSE(resolveFolderBookmark(bookmarkDataForFolder(folder), &resolved));
    EXPECT_FALSE(resolveFolderBookmark(QByteArray(), &resolved));
}

TEST(UserDefaults, StoredOutputFolderSurvivesAReload) {
    TempHome home;
    const QString folder = home.path() + "/chosen";
    QDir().mkpath(folder);
    storeOutputFolder(folder);
    auto& d = UserDefaults::standard();
    d.reload();
    EXPECT_EQ(d.stringForKey("OutputPath"), folder);
    // The folder is stored twice: its path under "OutputPath", and its bookmark under a key that
    // is the folder's own file URL.
    EXPECT_EQ(d.dataForKey(fileURLAbsoluteString(folder)), bookmarkDataForFolder(folder));
    EXPECT_TRUE(QFileInfo::exists(d.filePath()));
    d.removeObject("OutputPath");
    d.synchronize();
}

TEST(Localized, KnownKeyGivesItsTextAndMissingKeyShowsTheKey) {
    EXPECT_EQ(Localized("App_Title"), "Overhead");
    EXPECT_EQ(Localized("Menu_Quit"), "Quit");
    EXPECT_EQ(Localized("No_Such_Key_Anywhere"), "No_Such_Key_Anywhere");
}

namespace {
// Takes the place of an alert window: it notes the thread and the alert, then returns the preset
// answer at once, so no test waits for a user.
class RecordingPresenter : public AlertPresenter {
public:
    int present(const Alert& a, QWidget*) override {
        onMain = isMainThread();
        last = a;
        return answer;
    }
    bool onMain = false;
    Alert last;
    int answer = 1;
};
}  // namespace

TEST(Alerts, WorkerAlertIsShownOnTheMainThreadAndAnswered) {
    auto p = std::make_shared<RecordingPresenter>();
    setAlertPresenter(p);
    std::atomic<int> result{-1};
    std::thread t([&] {
        Alert a;
        a.messageText = "Connection Error!";
        a.buttons = {"OK", "Cancel"};
        result = showAlert(a);
    });
    // The worker's showAlert returns only after the main thread has run the presenter, so events
    // must be pumped before the join; joining first would hang. The -1 in result means that no
    // answer has come yet, as the presenter returns 1.
    ASSERT_TRUE(pumpUntil([&] { return result.load() != -1; }));
    t.join();
    setAlertPresenter(nullptr);
    EXPECT_TRUE(p->onMain);
    EXPECT_EQ(p->last.messageText, "Connection Error!");
    EXPECT_EQ(result.load(), 1);
}
