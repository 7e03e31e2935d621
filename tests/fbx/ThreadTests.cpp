/*
 * Drives the job runner and the main-thread queue of QuillThread through its static calls, from
 * outside. Drain takes the time as an argument, so delays are tested by passing later times, with
 * no real waiting. The job limit and the queue outlive a single test, which is why the fixture
 * resets both after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "fbx/reader/QuillThread.h"

using namespace Brenn::Quill;

class QuillThreadTest : public ::testing::Test {
protected:
    // The wait comes first, so that no running job can queue an action after the drain. The huge
    // time makes delayed leftovers due as well.
    void TearDown() override {
        QuillThread::WaitForJobs();
        QuillThread::SetMaxThreads(4);
        QuillThread::Current().Drain(1e9);
    }
};

TEST_F(QuillThreadTest, JobLimitOfOneRunsJobsOneAfterTheOther) {
    QuillThread::SetMaxThreads(1);
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirst{false};
    QuillThread::RunAsync([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        firstDone = true;
    });
    QuillThread::RunAsync([&] { secondSawFirst = firstDone.load(); });
    // The second start returned only once the first job had finished.
    EXPECT_TRUE(firstDone);
    // The second job writes to locals of this test by reference, so it must end before they are
    // read or go out of scope.
    QuillThread::WaitForJobs();
    EXPECT_TRUE(secondSawFirst);
}

TEST_F(QuillThreadTest, ThrowingJobFreesItsSlot) {
    int before = QuillThread::NumThreads();
    QuillThread::RunAsync([] { throw std::runtime_error("bad"); });
    QuillThread::WaitForJobs();
    EXPECT_EQ(QuillThread::NumThreads(), before);
}

TEST_F(QuillThreadTest, DelayedAndNestedActionsRunWhenDue) {
    auto& queue = QuillThread::Current();
    queue.Drain(10.0);  // the clock other threads see
    std::vector<std::string> ran;
    // The delay counts from the last drained time: 10.0 + 0.5 makes it due at 10.5, not at 10.4.
    QuillThread::QueueOnMainThread([&] { ran.push_back("delayed"); }, 0.5f);
    QuillThread::QueueOnMainThread([&] {
        ran.push_back("first");
        // Queued while the drain at 10.1 is running, so it waits for the next one, at 10.4.
        QuillThread::QueueOnMainThread([&] { ran.push_back("nested"); });
    });
    struct Frame {
        double now;
        std::vector<std::string> expected;
    } frames[] = {
        {10.1, {"first"}},
        {10.4, {"first", "nested"}},
        {10.5, {"first", "nested", "delayed"}},
        {10.6, {"first", "nested", "delayed"}},
    };
    for (const auto& frame : frames) {
        queue.Drain(frame.now);
        EXPECT_EQ(ran, frame.expected) << "at " << frame.now;
    }
}

TEST_F(QuillThreadTest, WorkerQueuesForTheFrameLoop) {
    std::atomic<bool> queued{false};
    bool ran = false;
    QuillThread::RunAsync([&] {
        QuillThread::QueueOnMainThread([&] { ran = true; });
        queued = true;
    });
    QuillThread::WaitForJobs();
    ASSERT_TRUE(queued);
    EXPECT_FALSE(ran);
    QuillThread::Current().Drain(0);
    EXPECT_TRUE(ran);
}
