// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <functional>
#include <thread>
#include <vector>

#include "app/GlobalVar.h"
#include "app/SettingLeaves.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "platform/Plist.h"
#include "support/NulPlists.h"
#include "support/TestUtil.h"

namespace {

// Checks how the user's settings file is installed, replaced, kept aside, loaded and saved. The
// tests mostly put some user copy in place, or none, call setupSettingsPlist(), and compare the
// bytes on disk with the in-memory store and the mirrors in gv(). The order matters:
// setupSettingsPlist() provides the store, and getSettingsPlist_ToGlobalVar() then copies its
// values into the mirrors. gv() is shared by all tests of the process, so the fixture points its
// shared folder at the test's own home before any of this runs.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Returns void because a fatal gtest assertion leaves its function with a plain return. A failed
// open therefore ends this helper only; the calling test is marked failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The Version element goes in as raw XML, so a case can give it any type or pass "" to leave it
// out. The one setting here has the value "2" where the factory file has "0", which shows later
// whose copy was loaded.
QByteArray plistWithVersion(const QString& versionXml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + versionXml.toUtf8() +
           "<key>App</key><dict><key>StartConnectionType</key><dict><key>Current</key><string>2</string>"
           "</dict></dict></dict></plist>";
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before a test writes its user copy, because opening a file for
        // writing does not create the folders above it.
        QDir().mkpath(home.sharedPublic());
        gv().setStringOfPath_SharedPublic(home.sharedPublic());
    }
    QString userCopy() const { return home.sharedPublic() + "/Settings.plist"; }
    // gtest builds a new fixture object for each test, so no settings file is carried over from
    // one test to the next.
    TempHome home;
};

}  // namespace

TEST_F(SettingsStoreTest, FirstStartInstallsTheFactoryCopyByteForByteOwnerOnly) {
    setupSettingsPlist();
    EXPECT_EQ(readAll(userCopy()), readAll(factorySettingsPath()));
    struct stat st {};
    // stat() takes the name as bytes in the file system's encoding, which encodeName() gives. The
    // mask 0777 below drops the file type bits that st_mode also holds.
    ASSERT_EQ(stat(QFile::encodeName(userCopy()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(gv().plistSettingsPath_SharedPublic(), userCopy());
    // Checked before the loader is called, so setupSettingsPlist() alone must already have
    // provided this value.
    EXPECT_EQ(gv().strSettings_ExportLog_Current(), "0");
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(gv().nConnectionType(), 0);
    EXPECT_EQ(gv().arraySettings_Snapshot_OutputFormat_Contents(), (QStringList{"JPG", "BMP", "PNG", "TIFF"}));
    // A missing value reads as a null string, as the test of a copy without groups shows, so this
    // proves that the key was found.
    EXPECT_FALSE(gv().strSettings_Recording_EnableMicrophone_Current().isNull());
}

TEST_F(SettingsStoreTest, UserCopyIsReplacedOnlyWhenOlderThanTheFactoryCopy) {
    // The factory copy is version 1.
    struct Case {
        QString versionXml;
        bool replaced;
    } cases[] = {
        {"<key>Version</key><integer>0</integer>", true},
        {"", true},  // no version counts as 0
        {"<key>Version</key><string>0</string>", true},
        {"<key>Version</key><integer>1</integer>", false},
        {"<key>Version</key><string>2</string>", false},
        {"<key>Version</key><integer>4</integer>", false},
    };
    // Read from the installed resource and not spelled out here, so the test holds when factory
    // values change, as long as the factory Version stays 1.
    const QByteArray factory = readAll(factorySettingsPath());
    for (const Case& c : cases) {
        const QByteArray user = plistWithVersion(c.versionXml);
        writeBytes(userCopy(), user);
        setupSettingsPlist();
        // Only a strictly lower version is replaced: 0 is below 1, so the factory bytes are
        // expected, while an equal 1 keeps the user's bytes.
        EXPECT_EQ(readAll(userCopy()), c.replaced ? factory : user) << c.versionXml.toStdString();
    }
}

TEST_F(SettingsStoreTest, UnreadableOrUnversionedUserCopyIsKeptAsideBeforeTheFactoryCopyIsInstalled) {
    struct Case {
        const char* label;
        // QByteArray("") is empty but not null, so isNull() tells the empty file from the folder
        // case.
        QByteArray bytes;  // null: a folder stands in the file's place
    } cases[] = {
        {"not a property list", "not a property list"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>Ver"},
        {"empty", QByteArray("")},
        {"folder in its place", QByteArray()},
        {"NUL in an XML string", NulPlists::xmlString()},
        {"NUL in a binary key", NulPlists::binaryKey()},
        // Property lists, but not settings files: what they hold is the user's all the same.
        {"a Version of another type", plistWithVersion("<key>Version</key><dict/>")},
        {"a Version that is a list", plistWithVersion("<key>Version</key><array><integer>9</integer></array>")},
        {"a root that is a list", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>App</string></array></plist>"},
        // Settings files whose Version tells nothing: the logins and prefixes in them are the user's.
        {"a Version that is a word", plistWithVersion("<key>Version</key><string>abc</string>")},
        {"Version 0", plistWithVersion("<key>Version</key><integer>0</integer>")},
        {"Version -1", plistWithVersion("<key>Version</key><integer>-1</integer>")},
        {"no Version", plistWithVersion("")},
    };
    QDir shared(home.sharedPublic());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.bytes.isNull()) {
            // The factory copy installed by the case before has to go first, or a folder could not
            // take its name. remove() fails when there is no file, so the folder case cannot be
            // the first in the table.
            ASSERT_TRUE(QFile::remove(userCopy()) && shared.mkpath(userCopy() + "/inside"));
        }
        else
            writeBytes(userCopy(), c.bytes);
        // A new capture for each case, so the count of lines below leaves out those of earlier
        // cases.
        LogCapture log;
        setupSettingsPlist();
        EXPECT_EQ(readAll(userCopy()), readAll(factorySettingsPath()));
        ASSERT_TRUE(gv().plistSettingsData());

        // AllEntries lists folders as well as files, because in one case the thing kept aside is a
        // folder.
        const QStringList aside = shared.entryList({"Settings.plist.unreadable-*"}, QDir::AllEntries | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        EXPECT_TRUE(QRegularExpression("^Settings\\.plist\\.unreadable-\\d{8}_\\d{6}$").match(aside[0]).hasMatch())
            << aside[0].toStdString();
        const QString kept = shared.filePath(aside[0]);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(kept).constData(), &st), 0);
        // A folder needs the owner's execute bit to be entered, hence 0700 there and 0600 for a
        // file. Both give nothing to group and others.
        if (c.bytes.isNull()) {
            EXPECT_TRUE(QFileInfo(kept + "/inside").isDir());
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_EQ(readAll(kept), c.bytes);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        // Each comparison adds 0 or 1, so this counts the log lines that hold the full path of the
        // kept copy. Exactly one is wanted.
        size_t naming = 0;
        for (const auto& line : log.lines()) naming += line.find(kept.toStdString()) != std::string::npos;
        EXPECT_EQ(naming, 1u);
        // The kept copy must go before the next case, which again expects exactly one.
        // QFile::remove() cannot delete a folder, hence the two ways.
        if (c.bytes.isNull())
            QDir(kept).removeRecursively();
        else
            QFile::remove(kept);
    }
}

TEST_F(SettingsStoreTest, OnAFullDiskTheOldCopyStaysAsItWas) {
    // An older user copy is due to be replaced, but no file can grow past a
    // few bytes: the kernel refuses the write as on a full disk.
    const QByteArray old = plistWithVersion("<key>Version</key><integer>0</integer>");
    writeBytes(userCopy(), old);
    // A write past the file size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored the write fails with an error instead, which is what the code under test
    // has to handle.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, so a process without privileges can
    // raise the soft one back to its old value.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    setupSettingsPlist();
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_EQ(readAll(userCopy()), old);
    // Hidden files are listed too, so a half-written helper file left in the folder would also
    // fail this.
    EXPECT_EQ(QDir(home.sharedPublic()).entryList(QDir::Files | QDir::Hidden), QStringList{"Settings.plist"});
    ASSERT_TRUE(gv().plistSettingsData());
    // "2" comes from the old copy; the factory value is "0". The failed replacement must leave the
    // user's settings in use in memory as well.
    EXPECT_EQ(gv().plistSettingsData()->string({"App", "StartConnectionType", "Current"}), "2");

    // With room again, the next start installs the factory copy.
    setupSettingsPlist();
    EXPECT_EQ(readAll(userCopy()), readAll(factorySettingsPath()));
}

TEST_F(SettingsStoreTest, CopyWithoutGroupsLoadsAsMissingValuesWithoutCrashing) {
    // Version 9 is above the factory's 1, so this copy is kept although "Settings" is a string
    // where a dictionary belongs and "App" is missing.
    writeBytes(userCopy(), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Version</key>"
                           "<integer>9</integer><key>Settings</key><string>oops</string></dict></plist>");
    setupSettingsPlist();
    getSettingsPlist_ToGlobalVar();
    EXPECT_TRUE(gv().strSettings_General_ShowTooltip_Current().isNull());
    EXPECT_TRUE(gv().strSettings_ExportLog_Current().isNull());
    EXPECT_TRUE(gv().arraySettings_Recording_OutputFormat_Contents().isEmpty());
    // With no StartConnectionType in the file the connection type is 0, the same as with the
    // factory settings.
    EXPECT_EQ(gv().nConnectionType(), 0);
    // Writers never create dictionaries.
    EXPECT_FALSE(storeSettingValue({"Settings", "Recording", "EnableMic", "Current"}, "0"));
}

TEST_F(SettingsStoreTest, StartConnectionTypeGivesTheConnectionType) {
    writeBytes(userCopy(), plistWithVersion("<key>Version</key><integer>5</integer>"));
    setupSettingsPlist();
    getSettingsPlist_ToGlobalVar();
    // The mirror keeps the string as stored, and the number 2 is derived from it. Version 5 keeps
    // this copy from being replaced by the factory one.
    EXPECT_EQ(gv().strApp_StartConnectionType_Current(), "2");
    EXPECT_EQ(gv().nConnectionType(), 2);
}

TEST_F(SettingsStoreTest, AChangeIsOnDiskWithEveryOtherValueAsInMemory) {
    setupSettingsPlist();
    ASSERT_TRUE(storeSettingValue({"App", "StartConnectionType", "Current"}, "1"));
    QVariant onDisk;
    ASSERT_TRUE(readPlistFile(userCopy(), &onDisk));
    // The file is parsed afresh and compared as a whole map, so a value lost or altered beside the
    // changed one shows up too.
    EXPECT_EQ(onDisk.toMap(), gv().plistSettingsData()->snapshot());
    EXPECT_EQ(gv().plistSettingsData()->string({"App", "StartConnectionType", "Current"}), "1");
    EXPECT_EQ(settingValue({"App", "StartConnectionType", "Default"}), "0");
    EXPECT_FALSE(storeSettingValue({"App", "NoSuchGroup", "Current"}, "1"));
}

TEST_F(SettingsStoreTest, ConcurrentWritersEachSaveACompleteFile) {
    setupSettingsPlist();
    // One key for each thread. No two threads write the same key, so each must end at 24, the last
    // i, however the threads interleave.
    const QStringList keys[] = {{"Settings", "General", "ShowTooltip", "Current"},
                                {"Settings", "General", "EnablePTZView", "Current"},
                                {"Settings", "PIP", "MergePosition", "Current"},
                                {"App", "StopMotion_FPS_Index"}};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // w is captured by value because the loop goes on changing it while the threads run;
            // keys is captured by reference and outlives them through the join below.
            for (int i = 0; i < 25; ++i) storeSettingValue(keys[w], QString::number(i));
        });
    for (auto& t : writers) t.join();
    QVariant onDisk;
    ASSERT_TRUE(readPlistFile(userCopy(), &onDisk));
    auto store = gv().plistSettingsData();
    for (const QStringList& k : keys) EXPECT_EQ(store->string(k), "24");
    // Catches a thread that saves an older state over a newer one: the file would then lack
    // another thread's last value although the store has it.
    EXPECT_EQ(onDisk.toMap(), store->snapshot());
}

TEST_F(SettingsStoreTest, TheLeafTableMatchesTheFactoryFileAndFeedsEveryMirror) {
    setupSettingsPlist();
    auto store = gv().plistSettingsData();
    ASSERT_TRUE(store);
    // Every leaf of the table is in the factory file, with Contents exactly where the table says.
    for (const SettingLeaf& leaf : settingLeaves()) {
        EXPECT_FALSE(store->string(leaf.currentPath()).isNull()) << leaf.mirrorName.toStdString();
        EXPECT_FALSE(store->string(leaf.defaultPath()).isNull()) << leaf.mirrorName.toStdString();
        // Works both ways: a leaf with choices must have Contents in the file, and a leaf without
        // them must not.
        EXPECT_EQ(store->value(leaf.contentsPath()).isValid(), leaf.hasContents()) << leaf.mirrorName.toStdString();
    }
    // And every group dictionary of the file holds only leaves the table knows.
    const QVariantMap groups = store->value({"Settings"}).toMap();
    int inFile = 0;
    std::function<void(const QVariantMap&, QStringList)> walk = [&](const QVariantMap& dict, QStringList path) {
        // A dictionary with a "Current" key is a leaf, and the path walked so far is its name in
        // the table. The walk does not go deeper into it.
        if (dict.contains("Current")) {
            ++inFile;
            EXPECT_NE(findSettingLeaf(path), nullptr) << path.join("/").toStdString();
            return;
        }
        // toMap() gives an empty map for a value that is not a dictionary, so the walk ends there
        // by itself.
        for (auto it = dict.begin(); it != dict.end(); ++it) walk(it->toMap(), path + QStringList{it.key()});
    };
    walk(groups, {"Settings"});
    // The checks above find each side in the other. Equal counts also rule out a leaf listed twice
    // in the table, which they would let through.
    EXPECT_EQ(size_t(inFile), settingLeaves().size());

    // The loader copies each leaf into its own mirrors: give every leaf a value of its own.
    std::vector<std::pair<QStringList, QVariant>> changes;
    for (const SettingLeaf& leaf : settingLeaves()) {
        // The prefix and the mirror name make each value unique, so a getter wired to the wrong
        // leaf, or to Default in place of Current, gives a wrong text.
        changes.emplace_back(leaf.currentPath(), "cur-" + leaf.mirrorName);
        changes.emplace_back(leaf.defaultPath(), "def-" + leaf.mirrorName);
        if (leaf.hasContents()) changes.emplace_back(leaf.contentsPath(), QVariantList{"row-" + leaf.mirrorName});
    }
    ASSERT_TRUE(store->setValues(changes));
    getSettingsPlist_ToGlobalVar();
    auto& g = gv();
    for (const SettingLeaf& leaf : settingLeaves()) {
        // leaf.current is a pointer to a getter of GlobalVar. The parentheses are needed because a
        // call binds tighter than the .* operator.
        EXPECT_EQ((g.*leaf.current)(), "cur-" + leaf.mirrorName);
        EXPECT_EQ((g.*leaf.defaultValue)(), "def-" + leaf.mirrorName);
        if (leaf.hasContents()) { EXPECT_EQ((g.*leaf.contents)(), QStringList{"row-" + leaf.mirrorName}); }
    }
    // The file's short key, the mirror's long name.
    const SettingLeaf* mic = findSettingLeaf({"Settings", "Recording", "EnableMic"});
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(g.strSettings_Recording_EnableMicrophone_Current(), "cur-Recording_EnableMicrophone");
    EXPECT_EQ(mic->workingCopy, &GlobalVar::strRecordingSetting_EnableMicrophone);
    EXPECT_EQ(settingLeavesOfGroup("Recording").size(), 5u);
}

TEST_F(SettingsStoreTest, ABatchIsOneWholeWriteOrNothing) {
    setupSettingsPlist();
    auto store = gv().plistSettingsData();
    const QByteArray before = readAll(userCopy());
    // One change into a missing dictionary: nothing changes, in memory or on disk.
    EXPECT_FALSE(store->setValues({{{"Settings", "General", "ShowTooltip", "Current"}, "0"},
                                   {{"Settings", "NoSuchGroup", "Key", "Current"}, "1"}}));
    EXPECT_EQ(readAll(userCopy()), before);
    // The change to ShowTooltip was valid by itself. That it still reads "1" shows that the bad
    // second change stopped the whole batch.
    EXPECT_EQ(store->string({"Settings", "General", "ShowTooltip", "Current"}), "1");

    // A group back to its defaults: every leaf in one write, and the mirrors follow.
    std::vector<std::pair<const SettingLeaf*, QString>> values;
    for (const SettingLeaf* leaf : settingLeavesOfGroup("Snapshot")) values.emplace_back(leaf, "7");
    // Unlike setValues() on the store, this must also update the mirrors: they are checked below
    // with no loader call in between.
    ASSERT_TRUE(storeSettingLeafCurrents(values));
    QVariant onDisk;
    ASSERT_TRUE(readPlistFile(userCopy(), &onDisk));
    EXPECT_EQ(onDisk.toMap(), store->snapshot());
    for (const auto& [leaf, value] : values) {
        EXPECT_EQ(store->string(leaf->currentPath()), "7");
        EXPECT_EQ((gv().*leaf->current)(), "7");
    }
    EXPECT_EQ(store->string({"Settings", "General", "ShowTooltip", "Current"}), "1");
}
