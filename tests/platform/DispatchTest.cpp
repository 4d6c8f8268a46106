// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "support/TestUtil.h"

// Checks how work reaches a SerialQueue, a named thread or the main thread, and when it has run.
// Tasks note what they saw in locals captured by reference, so each test waits for them before it
// reads the results or lets those locals go: through sync(), the queue's destructor, join(), or
// pumpUntil() where the main thread may have to run posted work meanwhile. The test that deletes a
// queue from its own task shares its flags by shared_ptr instead. Thread counts come from the
// kernel's names under /proc.
TEST(SerialQueue, RunsTasksOneAtATimeInOrder) {
    SerialQueue q("PreviewRaw2NSImage1Queue");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        q.async([&, i] {
            // fetch_add returns the count before the add, so anything but 0 means another task is
            // between its add and its subtract.
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    // An empty task as a barrier: queued behind the 200, it returns once they have run, so the
    // unlocked vector can be read here.
    q.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncFromInsideTheQueueRunsInline) {
    SerialQueue q("CaptureSessionQueue_LiveView");
    bool inner = false;
    std::string name;
    q.sync([&] {
        // Were this queued and waited for like a call from outside, the queue would wait for
        // itself forever.
        q.sync([&] { inner = true; });
        name = currentThreadName();
    });
    EXPECT_TRUE(inner);
    EXPECT_EQ(name, "CaptureSessionQueue_LiveView");
}

TEST(SerialQueue, DestructionRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    {
        SerialQueue q("AssetWriterQueue");
        for (int i = 0; i < 50; ++i) q.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(NamedThread, KeepsTheFullNameAndGivesTheKernelFifteenCharacters) {
    std::mutex m;
    std::string full, kernel;
    std::atomic<bool> done{false};
    startNamedThread("threadName_MainSegue", [&] {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        std::lock_guard l(m);
        full = currentThreadName();
        kernel = buf;
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    // done is set with the mutex still held; taking it here waits until the thread has let go of
    // it, before the locals are destroyed.
    std::lock_guard l(m);
    EXPECT_EQ(full, "threadName_MainSegue");
    EXPECT_EQ(kernel, "threadName_Main");
}

TEST(RunOnMainThread, RunsInlineOnTheMainThread) {
    ASSERT_TRUE(isMainThread());
    bool ran = false;
    runOnMainThread([&] { ran = true; }, false);  // even without waiting, it has run
    EXPECT_TRUE(ran);
}

TEST(RunOnMainThread, WorkerWaitsForTheMainThread) {
    std::atomic<bool> ranOnMain{false}, workerSawResult{false}, finished{false};
    std::thread worker([&] {
        EXPECT_FALSE(isMainThread());
        runOnMainThread([&] { ranOnMain = isMainThread(); }, true);
        workerSawResult = ranOnMain.load();
        finished = true;
    });
    // Pumping has to come before join(): the worker is blocked until this thread runs its task, so
    // joining first would deadlock.
    ASSERT_TRUE(pumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(workerSawResult);
}

TEST(RunOnMainThread, WithoutWaitRunsOnALaterTurn) {
    std::atomic<bool> posted{false}, ran{false};
    std::thread worker([&] {
        runOnMainThread([&] { ran = true; }, false);
        posted = true;
    });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(ran);  // the main thread has not turned its loop yet
    ASSERT_TRUE(pumpUntil([&] { return ran.load(); }));
}

TEST(SerialQueue, MayBeDestroyedByOneOfItsOwnTasks) {
    auto* q = new SerialQueue("parse_queue1");
    // Held by value in the task, so the flags outlive this test should the poll below time out and
    // return early.
    auto queued = std::make_shared<std::atomic<bool>>(false);
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    q->async([q, queued, deleted] {
        while (!*queued) std::this_thread::yield();  // async() has returned
        delete q;
        *deleted = true;
    });
    *queued = true;
    ASSERT_TRUE(pollUntil([&] { return deleted->load(); }, std::chrono::milliseconds(1), scaledDeadline(std::chrono::seconds(20))));
    // A later queue works as before.
    std::atomic<bool> after{false};
    SerialQueue other("parse_queue2");
    other.sync([&] { after = true; });
    EXPECT_TRUE(after);
}

namespace {
// The threads of this process whose kernel name is `name`.
int threadsNamed(const std::string& name) {
    int n = 0;
    QDir tasks("/proc/self/task");
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + "/comm"));
        // A thread that ends after the listing has no comm file to open and is not counted;
        // trimmed() drops the newline the kernel adds.
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == QByteArray::fromStdString(name)) ++n;
    }
    return n;
}
}  // namespace

TEST(SerialQueue, StartsItsThreadWithItsFirstTask) {
    const std::string label = "VideoDataOutput7Queue";
    {
        SerialQueue idle(label);
        // The kernel keeps 15 characters of a name, so the 21 of the label are looked up as
        // "VideoDataOutput".
        EXPECT_EQ(threadsNamed(label.substr(0, 15)), 0);
    }
    SerialQueue q(label);
    EXPECT_EQ(threadsNamed(label.substr(0, 15)), 0);
    std::string ranOn;
    q.sync([&] { ranOn = currentThreadName(); });
    EXPECT_EQ(ranOn, label);
    EXPECT_EQ(threadsNamed(label.substr(0, 15)), 1);
}
