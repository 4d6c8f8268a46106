// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Serial queues, named worker threads and hand-over to the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // runs what is queued, then ends the thread (started with the first task)
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Waits until the task has run; runs it inline when called on this queue.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    const std::string& label() const { return label_; }
    size_t pending() const;

private:
    // Shared with the worker thread, so a queue destroyed from one of its own
    // tasks leaves the thread something valid to finish with.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
        bool started = false;
    };
    static void loop(const std::shared_ptr<State>& state);
    void startThread();
    std::string label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Starts a detached thread; its full name is kept for logs, the kernel gets
// the first 15 characters. It counts as a worker thread (below).
void startNamedThread(const std::string& name, std::function<void()> body);
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();
int runningNamedThreads();

// Worker threads that nobody joins (named threads, request threads, stream
// read loops) hold a WorkerThread while they run, so that shut-down can wait
// for every one of them before the process's own data goes away.
class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
};
int runningWorkerThreads();

// Shut-down: from here on waits made with sleepUnlessShuttingDown end at
// once, and loops that check isShuttingDown() stop. Once set it stays set.
void requestShutdown();
bool isShuttingDown();
// Sleeps for `duration`; false when shut-down cut the sleep short.
bool sleepUnlessShuttingDown(std::chrono::milliseconds duration);
// Waits until no worker thread runs, at most `timeout`; on the main thread
// it keeps serving the hand-overs the workers wait for. True when none runs.
bool waitForWorkerThreads(std::chrono::milliseconds timeout);

bool isMainThread();
// Runs fn on the main thread; inline when already there (or when no Qt
// application exists). With wait, returns after fn has run.
void runOnMainThread(const std::function<void()>& fn, bool wait = true);

// Sleeps in steps of `interval` until pred() is true or `timeout` has passed.
// Returns the last value of pred().
bool pollUntil(const std::function<bool()>& pred, std::chrono::milliseconds interval,
               std::chrono::milliseconds timeout);

// OpenCV works on its calling thread only: every picture is made on a serial
// queue of its own, beside which OpenCV's workers would only spin. Setting
// that up starts OpenCV's thread pool (some 10 ms), so it is done where a
// picture is made and once the first window is painted, not at start.
void useOneOpenCVThread();
