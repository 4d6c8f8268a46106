// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <pthread.h>

#include <opencv2/core/utility.hpp>

namespace {
// The full name, kept beside the kernel's shortened copy; empty on a thread that never called
// setCurrentThreadName.
thread_local std::string t_threadName;
// Set once by each queue's own thread and only compared with `this`, never followed.
thread_local const SerialQueue* t_currentQueue = nullptr;
std::atomic<int> g_namedThreads{0};
}  // namespace

void setCurrentThreadName(const std::string& name) {
    t_threadName = name;
    // Linux takes at most 15 characters plus the terminator and refuses a longer name outright, so
    // the name is cut first.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string currentThreadName() {
    if (!t_threadName.empty()) return t_threadName;
    return isMainThread() ? std::string("main") : std::string();
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

// Under state_->mutex. The thread starts with the first task: a window makes
// its queues as it loads, and most wait for a camera or a recording.
void SerialQueue::startThread() {
    if (state_->started || state_->stopping) return;
    state_->started = true;
    // The thread holds its own copies of the state and label, because the queue may be destroyed
    // while a task runs. `this` serves only as a mark for isCurrent().
    thread_ = std::thread([this, state = state_, label = label_] {
        setCurrentThreadName(label);
        t_currentQueue = this;
        loop(state);
    });
}

SerialQueue::~SerialQueue() {
    {
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    // A thread cannot join itself. A queue that never had a task has no thread, and neither branch
    // applies.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // destroyed by one of its own tasks: the thread ends after it
    else if (thread_.joinable())
        thread_.join();
}

void SerialQueue::loop(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // Stopping alone does not end the loop: with two tasks still queued, both run, and the
            // next pass finds the queue empty and returns.
            if (state->tasks.empty()) return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // Run without the mutex, so a task can itself call async() or pending() on this queue.
        task();
        task = nullptr;
    }
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        startThread();
    }
    state_->cv.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    // Waiting here for a task queued behind the one now running would never end.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    // Capturing by reference works because this frame stays until `finished` is set.
    async([&] {
        task();
        // Notifying under the lock keeps the waiter from returning, and ending `done`, before
        // notify_one has been called.
        std::lock_guard lock(m);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(m);
    done.wait(lock, [&] { return finished; });
}

bool SerialQueue::isCurrent() const { return t_currentQueue == this; }

// Leaves out the task being run, which loop() has already taken off the queue.
size_t SerialQueue::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->tasks.size();
}

namespace {
struct WorkerRegistry {
    std::mutex mutex;
    // Signalled both when a worker ends and when shut-down is asked for, so each waiter tests its
    // own condition and wakes are sent to all.
    std::condition_variable changed;
    int running = 0;
    bool shuttingDown = false;
};
// Outlives every worker: one may still be ending while the process exits.
WorkerRegistry& workers() {
    static auto* registry = new WorkerRegistry;
    return *registry;
}
}  // namespace

WorkerThread::WorkerThread() {
    std::lock_guard lock(workers().mutex);
    ++workers().running;
}

WorkerThread::~WorkerThread() {
    WorkerRegistry& w = workers();
    std::lock_guard lock(w.mutex);
    --w.running;
    w.changed.notify_all();
}

int runningWorkerThreads() {
    std::lock_guard lock(workers().mutex);
    return workers().running;
}

void requestShutdown() {
    WorkerRegistry& w = workers();
    std::lock_guard lock(w.mutex);
    w.shuttingDown = true;
    w.changed.notify_all();
}

bool isShuttingDown() {
    std::lock_guard lock(workers().mutex);
    return workers().shuttingDown;
}

bool sleepUnlessShuttingDown(std::chrono::milliseconds duration) {
    WorkerRegistry& w = workers();
    std::unique_lock lock(w.mutex);
    // wait_for returns the condition's value, true on shut-down, hence the negation. If shut-down
    // was already asked for, it returns false without sleeping.
    return !w.changed.wait_for(lock, duration, [&] { return w.shuttingDown; });
}

bool waitForWorkerThreads(std::chrono::milliseconds timeout) {
    WorkerRegistry& w = workers();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Workers may be blocked in runOnMainThread. If the main thread only slept here, they could
    // never end, so it alternates short waits with event handling.
    const bool serveMain = QCoreApplication::instance() && isMainThread();
    for (;;) {
        {
            std::unique_lock lock(w.mutex);
            // Off the main thread nothing needs serving: just wait.
            const auto step = serveMain ? std::chrono::milliseconds(5) : timeout;
            w.changed.wait_for(lock, step, [&] { return w.running == 0; });
            if (w.running == 0) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The registry's mutex is released by now, so handlers run here can start or end workers.
        if (serveMain) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void startNamedThread(const std::string& name, std::function<void()> body) {
    // Both counts go up before the thread exists, so a caller that asks right after this call
    // already sees it.
    ++g_namedThreads;
    auto worker = std::make_shared<WorkerThread>();
    std::thread([name, body = std::move(body), worker]() mutable {
        setCurrentThreadName(name);
        body();
        body = nullptr;  // what the body holds goes before the thread counts as ended
        --g_namedThreads;
        // Released last: once waitForWorkerThreads sees no worker, the named count has dropped
        // too.
        worker.reset();
    }).detach();
}

int runningNamedThreads() { return g_namedThreads.load(); }

// Without an application object every thread counts as the main one.
bool isMainThread() {
    auto* app = QCoreApplication::instance();
    if (!app) return true;
    return QThread::currentThread() == app->thread();
}

// On the main thread `fn` runs before the return even when `wait` is false. From another thread
// with `wait` false, whatever `fn` refers to must outlive this call.
void runOnMainThread(const std::function<void()>& fn, bool wait) {
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    if (wait)
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    else
        QMetaObject::invokeMethod(app, fn, Qt::QueuedConnection);
}

bool pollUntil(const std::function<bool()>& pred, std::chrono::milliseconds interval,
               std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        // One last test after the deadline, so a condition met during the final sleep still
        // counts. Even a zero timeout tests at least once.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(interval);
    }
}

void useOneOpenCVThread() {
    static std::mutex lock;
    std::lock_guard l(lock);
    if (cv::getNumThreads() != 1) cv::setNumThreads(1);
}
