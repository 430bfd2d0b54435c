/* The web host's channel over a real socket pair: frames larger than a packet arrive whole and
   in order from several senders, a descriptor rides with its frame, an over-long frame is
   dropped without losing the next, and a gone peer reads as closed. */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "web/channel/channel.h"

namespace {

using namespace zov::web;

// Both ends live in the test process. They are held by pointer so that a case can destroy one end
// and play a peer that has gone.
struct WebTestPair {
    WebTestPair()
    {
        int a = -1, b = -1;
        EXPECT_TRUE(WebChannel::makePair(a, b));
        left = std::make_unique<WebChannel>(a);
        right = std::make_unique<WebChannel>(b);
    }
    std::unique_ptr<WebChannel> left, right;
};

// Each byte is the seed plus 31 times its index, cut to a char. Neighbouring bytes differ, and two
// seeds differ at every index, so a piece taken from another sender's frame shows up in the
// comparison.
std::string webTestPattern(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 31);
    return s;
}

TEST(WebChannel, FramesOfManyPacketsArriveWholeFromSeveralSenders)
{
    WebTestPair pair;
    // The sizes lie around the packet boundary. The seed put in front adds one byte, so size 0
    // still gives a frame that names its sender.
    const std::size_t sizes[] = {0, 1, kPacketBytes - 1, kPacketBytes, 5 * kPacketBytes + 17};
    std::vector<std::thread> senders;
    for (char seed = 'a'; seed < 'd'; ++seed)
        senders.emplace_back([&, seed] {
            // All three threads share one end, and each sends its sizes in this fixed order, which
            // the receiving loop depends on.
            for (std::size_t size : sizes)
                EXPECT_TRUE(pair.left->send(std::string(1, seed) + webTestPattern(size, seed)));
        });
    // Frames of different senders may interleave freely, but each sender's own must keep their
    // order; this holds the index of the size due next from each.
    std::vector<std::size_t> nextOf(3, 0);
    for (std::size_t n = 0; n < 3 * std::size(sizes); ++n) {
        std::string frame;
        ReceivedFd fd;
        ASSERT_EQ(pair.right->receive(frame, fd, 30000), WebChannel::Read::frame);
        ASSERT_FALSE(frame.empty());
        const char seed = frame[0];
        const std::size_t expected = sizes[nextOf[seed - 'a']++];
        EXPECT_EQ(frame, std::string(1, seed) + webTestPattern(expected, seed)) << "pieces of two frames mixed";
    }
    for (auto &t : senders)
        t.join();
}

TEST(WebChannel, ADescriptorRidesWithItsFrame)
{
    WebTestPair pair;
    const int memfd = memfd_create("webtest", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    ASSERT_EQ(ftruncate(memfd, 4096), 0);
    ASSERT_TRUE(pair.left->send("first"));
    ASSERT_TRUE(pair.left->send(webTestPattern(3 * kPacketBytes, 'x'), memfd));
    // The sender's copy is closed before anything is received, so the receiver must get a
    // descriptor of its own.
    close(memfd);

    std::string frame;
    ReceivedFd fd;
    ASSERT_EQ(pair.right->receive(frame, fd, 30000), WebChannel::Read::frame);
    EXPECT_EQ(frame, "first");
    // Both frames are already sent by now; the descriptor must not surface early with the first.
    EXPECT_LT(fd.get(), 0);
    ASSERT_EQ(pair.right->receive(frame, fd, 30000), WebChannel::Read::frame);
    ASSERT_GE(fd.get(), 0);
    struct stat st{};
    ASSERT_EQ(fstat(fd.get(), &st), 0);
    // Descriptor numbers say nothing across the channel, so the size identifies the memfd.
    EXPECT_EQ(st.st_size, 4096);
}

TEST(WebChannel, AFrameOverTheLimitIsDroppedAndTheNextArrives)
{
    WebTestPair pair;
    EXPECT_FALSE(pair.left->send(std::string(kMaxFrameBytes + 1, 'z'))) << "the sender refuses it";

    // A peer that ignores the limit: raw packets past 64 MiB, then a proper frame.
    std::thread flood([&] {
        const std::string piece = std::string(1, '\1') + std::string(kPacketBytes - 1, 'q');
        std::size_t sent = 0;
        while (sent <= kMaxFrameBytes) {
            // A socket cannot hold this much, so the writes wait for the receive below to drain
            // it; hence the separate thread.
            ASSERT_EQ(write(pair.left->fd(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            // The first byte of a packet only marks that more follow, so it does not count towards
            // the frame's size.
            sent += piece.size() - 1;
        }
        // The leading zero byte marks the last piece. It ends the over-long frame, so that "after"
        // starts a new one.
        ASSERT_EQ(write(pair.left->fd(), "\0end", 4), 4);
        EXPECT_TRUE(pair.left->send("after"));
    });
    std::string frame;
    ReceivedFd fd;
    ASSERT_EQ(pair.right->receive(frame, fd, 60000), WebChannel::Read::frame);
    EXPECT_EQ(frame, "after");
    flood.join();
}

TEST(WebChannel, AGonePeerReadsAsClosedAndRefusesSends)
{
    WebTestPair pair;
    std::string frame;
    ReceivedFd fd;
    // An open but silent channel must be told apart from a closed one.
    EXPECT_EQ(pair.right->receive(frame, fd, 0), WebChannel::Read::nothingYet);
    pair.left.reset();
    EXPECT_EQ(pair.right->receive(frame, fd, 30000), WebChannel::Read::closed);
    // The failure has to come back as false; a SIGPIPE would end the test process.
    EXPECT_FALSE(pair.right->send("anyone?"));
}

} // namespace
