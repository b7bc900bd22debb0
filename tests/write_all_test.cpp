// The write-all loop and the stop that cuts it short: a pipe that takes no
// more is given up once a stop is asked for, after what it takes at once; a
// regular file is written whole; a reader that drains slowly gets every
// byte in order.
#include "host/files/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

class WriteAllTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host::OpenStopPipe());
        host::ClearStop();
        ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
        capacity_ = fcntl(fds_[0], F_GETPIPE_SZ);
        ASSERT_GT(capacity_, 0);
    }
    void TearDown() override {
        host::ClearStop();
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    size_t Queued() const {
        int queued = 0;
        ioctl(fds_[0], FIONREAD, &queued);
        return static_cast<size_t>(queued);
    }

    int fds_[2] = {-1, -1};  // a pipe that nobody reads unless a test does
    int capacity_ = 0;
};

// With a stop asked for, a pipe nobody reads takes what fits and no more:
// the rest is given up at once, whatever was already in the pipe.
TEST_F(WriteAllTest, AStopGivesUpOnAPipeThatTakesNoMore) {
    const size_t capacity = static_cast<size_t>(capacity_);
    const struct {
        size_t before;  // already in the pipe
        size_t size;    // then written
        bool whole;
    } cases[] = {
        {0, 1000, true},          {0, capacity, true},           {0, capacity + 1, false},
        {0, 3 * capacity, false}, {capacity - 4096, 4096, true}, {capacity - 4096, 4097, false},
        {capacity, 1, false},
    };
    host::SignalStop();
    ASSERT_TRUE(host::StopSignalled());
    for (const auto& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.before) + " bytes, " + std::to_string(c.size) + " more");
        std::vector<char> drain(capacity);
        while (Queued() > 0) {
            ASSERT_GT(read(fds_[0], drain.data(), drain.size()), 0);
        }
        std::vector<char> filler(c.before, 'f');
        if (c.before > 0) {
            ASSERT_EQ(write(fds_[1], filler.data(), filler.size()), static_cast<ssize_t>(c.before));
        }
        std::vector<char> data(c.size, 'd');
        errno = 0;
        bool whole = host::WriteAll(fds_[1], data.data(), data.size());
        EXPECT_EQ(whole, c.whole);
        if (!c.whole) {
            EXPECT_EQ(errno, host::kCutShort);
        }
        EXPECT_EQ(Queued(), std::min(capacity, c.before + c.size));
    }
    // The descriptor is as it was given: blocking.
    EXPECT_EQ(fcntl(fds_[1], F_GETFL) & O_NONBLOCK, 0);
}

// A stop asked for by a signal handler while the write waits on a full
// pipe wakes it: the write gives up instead of waiting for ever.
TEST_F(WriteAllTest, AStopFromASignalWakesAWaitingWrite) {
    struct sigaction action = {}, old = {};
    action.sa_handler = [](int) { host::SignalStop(); };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    std::vector<char> data(static_cast<size_t>(capacity_) * 2, 'd');
    pthread_t writer = pthread_self();
    // Sent once the pipe is full, so that the write is waiting or about to.
    std::thread signaller([&] {
        while (Queued() < static_cast<size_t>(capacity_)) sched_yield();
        pthread_kill(writer, SIGUSR1);
    });
    errno = 0;
    bool whole = host::WriteAll(fds_[1], data.data(), data.size());
    int error = errno;
    signaller.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_FALSE(whole);
    EXPECT_EQ(error, host::kCutShort);
    EXPECT_EQ(Queued(), static_cast<size_t>(capacity_));
}

// A regular file never waits for a reader: after a stop it is written whole.
TEST_F(WriteAllTest, ARegularFileIsWrittenWholeAfterAStop) {
    testing_support::TempFolder folder("palwave-write-all");
    std::string path = folder / "file";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    host::SignalStop();
    EXPECT_TRUE(host::WriteAll(fd, data.data(), data.size()));
    close(fd);
    EXPECT_EQ(testing_support::ReadFile(path), data);
}

// With no stop, a reader that takes a little at a time gets all of it, in
// order, through the pieces the loop writes.
TEST_F(WriteAllTest, ASlowReaderGetsEveryByteInOrder) {
    std::string data(5 * static_cast<size_t>(capacity_) + 123, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 251);
    std::string got;
    std::thread reader([&] {
        char buf[1000];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    });
    bool whole = host::WriteAll(fds_[1], data.data(), data.size());
    close(fds_[1]);
    fds_[1] = -1;
    reader.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

}  // namespace
