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
    ~SerialQueue();  // runs what is queued, then ends the thread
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
    };
    static void loop(const std::shared_ptr<State>& state);
    std::string label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Starts a detached thread; its full name is kept for logs, the kernel gets
// the first 15 characters.
void startNamedThread(const std::string& name, std::function<void()> body);
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();
int runningNamedThreads();

bool isMainThread();
// Runs fn on the main thread; inline when already there (or when no Qt
// application exists). With wait, returns after fn has run.
void runOnMainThread(const std::function<void()>& fn, bool wait = true);

// Sleeps in steps of `interval` until pred() is true or `timeout` has passed.
// Returns the last value of pred().
bool pollUntil(const std::function<bool()>& pred, std::chrono::milliseconds interval,
               std::chrono::milliseconds timeout);
