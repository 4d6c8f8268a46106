// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"

// Checks three rules of the notification center through its public calls: delivery happens inside
// post on the calling thread, a removal takes effect even while a post is being delivered, and
// observers go by owner or by owner and name. Callbacks capture locals of the test by reference,
// so the tests read their results straight from those locals. The last test has several threads
// post while the main thread adds and removes observers.
TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    std::string object;
    int owner = 0;
    center.addObserver(&owner, "event_Test", [&](const Notification& n) {
        seen = std::this_thread::get_id();
        object = n.object;
    });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("event_Test", "1");
        // delivery has happened before post returns
        EXPECT_EQ(seen, poster);
    });
    t.join();
    EXPECT_EQ(seen, poster);
    EXPECT_EQ(object, "1");
}

// Observer a is registered first and runs first, and from inside its own callback it removes b and
// then itself. A post that walked a copy of the list without looking again would still call b and
// leave {"a", "b"}.
TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled) {
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> calls;
    center.addObserver(&a, "event_X", [&](const Notification&) {
        calls.push_back("a");
        center.removeObserver(&b);
        center.removeObserver(&a, "event_X");
    });
    center.addObserver(&b, "event_X", [&](const Notification&) { calls.push_back("b"); });
    center.post("event_X");
    // Both observers are gone by now, so a second "a" here would mean that the removal from inside
    // the callback was lost.
    center.post("event_X");
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    EXPECT_EQ(center.observerCount("event_X"), 0u);
}

TEST(NotificationCenter, RemovesByOwnerAndByName) {
    NotificationCenter center;
    int owner = 0, other = 0;
    int x = 0, y = 0, z = 0;
    center.addObserver(&owner, "X", [&](const Notification&) { ++x; });
    center.addObserver(&owner, "Y", [&](const Notification&) { ++y; });
    center.addObserver(&other, "X", [&](const Notification&) { ++z; });
    // Takes away one of the owner's two registrations. The other owner's "X" must survive, hence z
    // reaches 1 while x stays 0.
    center.removeObserver(&owner, "X");
    center.post("X");
    center.post("Y");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(z, 1);
    center.removeObserver(&owner);
    center.post("Y");
    EXPECT_EQ(y, 1);
    center.post("nobody listens");  // no observer: nothing happens
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsDoNotRace) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!stop) center.post("Z");
        });
    for (int round = 0; round < 200; ++round) {
        int owner = round;
        center.addObserver(&owner, "Z", [&](const Notification&) { ++calls; });
        center.removeObserver(&owner);
    }
    // The flag has to be set before the joins, because the posting loops end on nothing else. The
    // value of calls is not checked: it depends on how many posts fall between an add and its
    // removal.
    stop = true;
    for (auto& t : posters) t.join();
    EXPECT_EQ(center.observerCount("Z"), 0u);
}
