// SPDX-License-Identifier: GPL-3.0-or-later
// Frame buffers used again: never while someone else holds one, and back in
// the pool once its last holder, on any thread, has let go.

#include <gtest/gtest.h>

#include <thread>

#include "av/FramePool.h"

TEST(FramePool, AHeldBufferIsNeverHandedOutAgainAndComesBackWhenLetGo) {
    FramePool pool(2);
    const cv::Size size(64, 48);
    cv::Mat first = pool.take(size, CV_8UC4);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(first.isContinuous());
    first.setTo(cv::Scalar(1, 2, 3, 4));
    const uchar* pixels = first.data;

    // Another thread holds the picture while the pool's owner goes on.
    cv::Mat held = first;
    first.release();
    EXPECT_EQ(pool.inUse(), 1u);
    cv::Mat second = pool.take(size, CV_8UC4);
    EXPECT_NE(second.data, pixels);
    second.setTo(cv::Scalar(9, 9, 9, 9));
    std::thread holder([m = std::move(held)]() mutable {
        EXPECT_EQ(m.at<cv::Vec4b>(47, 63), cv::Vec4b(1, 2, 3, 4));
        m.release();
    });
    holder.join();
    EXPECT_EQ(pool.kept(), 1u);
    cv::Mat again = pool.take(size, CV_8UC4);
    EXPECT_EQ(again.data, pixels);

    // A buffer of another size makes room: the kept ones are of the size in use.
    second.release();
    again.release();
    EXPECT_EQ(pool.kept(), 2u);
    cv::Mat other = pool.take({32, 32}, CV_8UC4);
    other.release();
    EXPECT_EQ(pool.kept(), 1u);
    EXPECT_EQ(pool.inUse(), 0u);
}

TEST(FramePool, ABufferOutlivesItsPoolAndAReallocationLeavesThePool) {
    cv::Mat kept;
    {
        FramePool pool;
        kept = pool.take({16, 16}, CV_8UC1);
        kept.setTo(7);
        cv::Mat grown = pool.take({8, 8}, CV_8UC1);
        grown.create(100, 100, CV_8UC1);  // an ordinary buffer now
        grown.setTo(1);
        EXPECT_EQ(pool.inUse(), 1u);
    }
    EXPECT_EQ(kept.at<uchar>(15, 15), 7);
    kept.release();  // freed, with the pool gone
}
