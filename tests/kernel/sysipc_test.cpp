/*
 * Checks named semaphores and shared memory blocks, both through their own calls and through what
 * Linux shows under /dev/shm and in /proc/self/maps. The fixture hands out names unique to this
 * process and unlinks them after each test. Two tests start a helper program with a name, wait for
 * it to end and compare its report with the state here. The failure tests look for two things, a
 * handle set to null and no object left behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "kernel/sysipcname.h"
#include "kernel/syssemaphore.h"
#include "kernel/sysshmem.h"
#include "syshelper.h"

namespace {

using zovtest::exists;
using zovtest::uniqueName;

/* Where the system keeps a named semaphore and a named block. */
std::string semaphoreFile(const std::string &name)
{
    // The C library stores a semaphore under its name with "sem." in front; a block keeps its
    // plain name. Both helpers expect the name without a slash.
    return "/dev/shm/sem." + name;
}

std::string blockFile(const std::string &name)
{
    return "/dev/shm/" + name;
}

unsigned permissions(const std::string &path)
{
    struct stat info;
    // The mask drops the file type and keeps the permission bits. A missing file gives 0, which
    // cannot pass for the expected 0600.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

/* The permissions of the mapping that holds address in this process. */
std::string mappingPermissions(const void *address)
{
    auto wanted = reinterpret_cast<unsigned long>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long low = 0, high = 0;
        char perms[8] = {};
        // A line starts with "low-high perms". The end address is not part of the range, so an
        // address equal to high belongs to a later mapping. At most 7 characters are read, leaving
        // room for the terminator.
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, perms) == 3 && wanted >= low && wanted < high)
            return perms;
    }
    return "?";
}

/* Removes the names a test made, whatever it asserted. */
class NamedObjects : public ::testing::Test {
protected:
    std::string semaphore(const std::string &what)
    {
        // Noted before the test creates anything, so the name is removed even when an ASSERT ends
        // the test early.
        semaphores_.push_back(uniqueName(what));
        return semaphores_.back();
    }
    std::string block(const std::string &what)
    {
        blocks_.push_back(uniqueName(what));
        return blocks_.back();
    }
    void TearDown() override
    {
        // Names whose object was not created are unlinked too; that call just fails and its result
        // is ignored.
        for (const std::string &name : semaphores_)
            sem_unlink(("/" + name).c_str());
        for (const std::string &name : blocks_)
            shm_unlink(("/" + name).c_str());
    }

private:
    std::vector<std::string> semaphores_, blocks_;
};

TEST(SysIpcName, AddsTheSlashAndRefusesWhatCouldNameAPath)
{
    const std::string longest(250, 'n');
    const std::string slashLongest = "/" + longest;
    const std::string tooLong = longest + "n";
    // An empty optional means the name is refused. One leading slash is accepted and not counted,
    // so 250 characters pass with or without it and 251 do not. "." and ".." are refused, while
    // "..." is an ordinary name.
    const struct {
        const char *name;
        std::optional<std::string> systemName;
    } cases[] = {
        {"abc", "/abc"},
        {"/abc", "/abc"},
        {"a.b-c_D9", "/a.b-c_D9"},
        {"...", "/..."},
        {longest.c_str(), "/" + longest},
        {slashLongest.c_str(), slashLongest},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {".", std::nullopt},
        {"/..", std::nullopt},
        {"a/b", std::nullopt},
        {"//abc", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"a b", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
        {tooLong.c_str(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zov::ipcObjectName(c.name), c.systemName) << (c.name ? c.name : "(null)");
}

TEST_F(NamedObjects, CreatingASemaphoreAgainReplacesIt)
{
    std::string name = semaphore("replace");
    t_syssem first = nullptr, second = nullptr;
    ASSERT_EQ(syssem_create(&first, name.c_str(), 0, 2), 0);
    ASSERT_EQ(syssem_create(&second, name.c_str(), 0, 2), 0);
    EXPECT_EQ(permissions(semaphoreFile(name)), 0600u);
    // The new semaphore starts at 2, so two takes succeed and the third fails.
    EXPECT_EQ(syssem_trywait(second), 0);
    EXPECT_EQ(syssem_trywait(second), 0);
    EXPECT_EQ(syssem_trywait(second), -1);
    // The first handle still holds the replaced semaphore, apart from the new one.
    EXPECT_EQ(syssem_post(first), 0);
    EXPECT_EQ(syssem_trywait(second), -1);
    EXPECT_EQ(syssem_trywait(first), 0);
    EXPECT_EQ(syssem_close(first), 0);
    EXPECT_EQ(syssem_close(second), 0);
}

TEST_F(NamedObjects, OpeningFindsTheCreatedSemaphore)
{
    std::string name = semaphore("open");
    t_syssem made = nullptr, opened = nullptr;
    // Created with the slash and opened without it, which must lead to the same semaphore.
    ASSERT_EQ(syssem_new(&made, ("/" + name).c_str(), 1, 0, 1), 0);
    ASSERT_EQ(syssem_open(&opened, name.c_str(), 0), 0);
    EXPECT_EQ(syssem_wait(opened), 0);
    // The single count was taken through the other handle, so finding none here shows that both
    // share one semaphore.
    EXPECT_EQ(syssem_trywait(made), -1);
    EXPECT_EQ(syssem_post(made), 0);
    EXPECT_EQ(syssem_wait(opened), 0);
    syssem_close(made);
    syssem_close(opened);
}

// The values -1 and SEM_VALUE_MAX + 1 are tried on a name that exists. They must be refused before
// the old semaphore is replaced, which the count still held by it proves afterwards. The missing
// name is tried without asking for creation, so no file may appear.
TEST_F(NamedObjects, BadSemaphoreCallsFailAndLeaveNothing)
{
    std::string kept = semaphore("kept");
    t_syssem keeper = nullptr;
    ASSERT_EQ(syssem_create(&keeper, kept.c_str(), 0, 1), 0);
    std::string missing = semaphore("missing");
    const struct {
        const char *name;
        long create;
        long value;
    } cases[] = {
        {"a/b", 1, 0},
        {"..", 1, 0},
        {nullptr, 1, 0},
        {missing.c_str(), 0, 0},
        {kept.c_str(), 1, -1},
        {kept.c_str(), 1, static_cast<long>(SEM_VALUE_MAX) + 1},
    };
    for (const auto &c : cases) {
        // Starts as a non-null dummy, so that the check below sees the failed call clear it.
        t_syssem out = reinterpret_cast<t_syssem>(&keeper);
        EXPECT_EQ(syssem_new(&out, c.name, c.create, 0, c.value), -1) << (c.name ? c.name : "(null)");
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(exists(semaphoreFile(missing)));
    // A refused value leaves the semaphore of that name as it was.
    t_syssem reopened = nullptr;
    ASSERT_EQ(syssem_open(&reopened, kept.c_str(), 0), 0);
    EXPECT_EQ(syssem_trywait(reopened), 0);
    syssem_close(reopened);
    syssem_close(keeper);

    EXPECT_EQ(syssem_new(nullptr, kept.c_str(), 1, 0, 0), -1);
    EXPECT_EQ(syssem_wait(nullptr), -1);
    EXPECT_EQ(syssem_trywait(nullptr), -1);
    EXPECT_EQ(syssem_post(nullptr), -1);
    // Closing null succeeds, unlike the other calls on a null handle and unlike closing a null
    // block.
    EXPECT_EQ(syssem_close(nullptr), 0);
}

// Global because a signal handler receives nothing but the signal number.
std::atomic<int> interruptions{0};

void countInterruption(int)
{
    interruptions.fetch_add(1);
}

TEST_F(NamedObjects, WaitGoesOnThroughSignals)
{
    std::string name = semaphore("signals");
    t_syssem s = nullptr;
    ASSERT_EQ(syssem_create(&s, name.c_str(), 0, 0), 0);
    // Without SA_RESTART a signal makes the system's wait fail with EINTR.
    struct sigaction action {}, previous {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> done{false};
    // Starts at a value other than 0, so a wait that has not returned cannot look like success.
    std::atomic<t_zov_err> result{99};
    // Zero means that the waiter has not yet published its thread id.
    std::atomic<pid_t> waiterId{0};
    interruptions = 0;
    std::thread waiter([&] {
        waiterId = zovtest::threadId();
        result = syssem_wait(s);
        done = true;
    });
    // Each signal is sent once the waiter sleeps in the wait again, so each interrupts it there.
    EXPECT_TRUE(zovtest::eventually([&] { return waiterId.load() != 0; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(zovtest::asleep(waiterId.load())) << i;
        pthread_kill(waiter.native_handle(), SIGUSR1);
        // Pending signals of one kind merge into one, so the next is sent only after the handler
        // has run for this one.
        EXPECT_TRUE(zovtest::eventually([&] { return interruptions.load() > i; })) << i;
    }
    // After five interruptions the wait must still be going on; the post that follows is what ends
    // it.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(syssem_post(s), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    sigaction(SIGUSR1, &previous, nullptr);
    syssem_close(s);
}

TEST_F(NamedObjects, AnotherProcessTakesTheSemaphore)
{
    std::string name = semaphore("shared");
    t_syssem s = nullptr;
    ASSERT_EQ(syssem_create(&s, name.c_str(), 0, 1), 0);
    long pid = sysprocess_launch(zovtest::helperPath(), ("sem " + name).c_str());
    ASSERT_GT(pid, 0);
    // Returns after the helper has ended, so the check below sees the count already taken.
    zovtest::HelperReport report = zovtest::helperReport(pid);
    EXPECT_EQ(report.lines["sem"], "0 0");
    EXPECT_EQ(syssem_trywait(s), -1);
    syssem_close(s);
}

TEST_F(NamedObjects, AnotherProcessMapsTheBlockReadOnly)
{
    std::string name = block("shared");
    t_sysshmem b = nullptr;
    ASSERT_EQ(sysshmem_alloc(&b, name.c_str(), 4096, 0), 0);
    EXPECT_EQ(permissions(blockFile(name)), 0600u);
    ASSERT_EQ(sysshmem_getsize(b), 4096u);
    auto *bytes = static_cast<unsigned char *>(sysshmem_getptr(b));
    unsigned long sum = 0;
    for (int i = 0; i < 4096; ++i) {
        // The bytes are i * 7 modulo 256, so i = 37 gives 259 - 256 = 3. Each run of 256 bytes
        // holds every value once, so the sum is 16 * 32640 = 522240, and the helper can match it
        // only by reading the same contents.
        bytes[i] = static_cast<unsigned char>(i * 7);
        sum += bytes[i];
    }
    EXPECT_EQ(mappingPermissions(bytes), "rw-s");

    long pid = sysprocess_launch(zovtest::helperPath(), ("shm " + name).c_str());
    ASSERT_GT(pid, 0);
    zovtest::HelperReport report = zovtest::helperReport(pid);
    // The last word is the helper's own mapping: readable, not writable, and shared.
    EXPECT_EQ(report.lines["shm"], "0 4096 " + std::to_string(sum) + " r--s");
    EXPECT_EQ(sysshmem_close(b), 0);
}

// The last argument limits the creator's mapping, not the block: another handle can still open it
// for writing.
TEST_F(NamedObjects, ReadOnlyCreationMakesAWritableBlockMappedReadOnly)
{
    std::string name = block("readonly");
    t_sysshmem made = nullptr, writer = nullptr;
    ASSERT_EQ(sysshmem_alloc(&made, name.c_str(), 100, 1), 0);
    EXPECT_EQ(mappingPermissions(sysshmem_getptr(made)), "r--s");
    ASSERT_EQ(sysshmem_open(&writer, name.c_str(), 0), 0);
    EXPECT_EQ(sysshmem_getsize(writer), 100u);
    // Writes the last of the 100 bytes. Reading it back through the first handle shows that both
    // map the same memory.
    static_cast<char *>(sysshmem_getptr(writer))[99] = 'z';
    EXPECT_EQ(static_cast<const char *>(sysshmem_getptr(made))[99], 'z');
    EXPECT_EQ(sysshmem_close(writer), 0);
    EXPECT_EQ(sysshmem_close(made), 0);
}

TEST_F(NamedObjects, AllocatingAgainReplacesTheBlockWithAZeroedOne)
{
    std::string name = block("replace");
    t_sysshmem first = nullptr, second = nullptr;
    ASSERT_EQ(sysshmem_alloc(&first, name.c_str(), 64, 0), 0);
    // Fills the old block with a visible pattern, so contents carried over into the new one would
    // show up as non-zero bytes.
    std::memset(sysshmem_getptr(first), 0xAB, 64);
    ASSERT_EQ(sysshmem_alloc(&second, ("/" + name).c_str(), 8192, 0), 0);
    EXPECT_EQ(sysshmem_getsize(second), 8192u);
    const auto *fresh = static_cast<const unsigned char *>(sysshmem_getptr(second));
    EXPECT_EQ(fresh[0], 0);
    EXPECT_EQ(fresh[63], 0);
    // Replacing the name does not disturb a block that is still mapped.
    EXPECT_EQ(static_cast<const unsigned char *>(sysshmem_getptr(first))[63], 0xAB);
    sysshmem_close(first);
    sysshmem_close(second);
}

TEST_F(NamedObjects, BadBlockCallsFailAndLeaveNothing)
{
    std::string missing = block("missing");
    std::string huge = block("huge");
    std::string empty = block("empty");
    // Made directly, since the allocator refuses size 0. An object already present under the name
    // must not let that size through.
    int fd = shm_open(("/" + empty).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Closing the descriptor leaves the named object in place until TearDown unlinks it.
    close(fd);
    // The three huge sizes fail for different reasons: the first does not fit a signed file size,
    // the second is the largest that does, and 1 << 50 is a valid number but more than a petabyte.
    const struct {
        const char *name;
        t_ptr_uint size;
    } cases[] = {
        {nullptr, 16},
        {"", 16},
        {"../zovtest", 16},
        {missing.c_str(), 0},
        {empty.c_str(), 0},
        {huge.c_str(), UINTPTR_MAX},
        {huge.c_str(), static_cast<t_ptr_uint>(INT64_MAX)},
        {huge.c_str(), t_ptr_uint{1} << 50},
    };
    for (const auto &c : cases) {
        t_sysshmem out = reinterpret_cast<t_sysshmem>(&fd);
        EXPECT_EQ(sysshmem_alloc(&out, c.name, c.size, 0), -1) << (c.name ? c.name : "(null)") << " " << c.size;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(exists(blockFile(missing)));
    // If an attempt gets as far as creating the object before its size fails, the name must be
    // removed again.
    EXPECT_FALSE(exists(blockFile(huge)));
    // This is where "../zovtest" would lead, taken as a path from /dev/shm.
    EXPECT_FALSE(exists("/dev/zovtest"));

    // With nowhere to store the handle, the call must fail without creating the block.
    EXPECT_EQ(sysshmem_alloc(nullptr, missing.c_str(), 16, 0), -1);
    EXPECT_FALSE(exists(blockFile(missing)));
    EXPECT_EQ(sysshmem_close(nullptr), -1);
    EXPECT_EQ(sysshmem_getsize(nullptr), 0u);
    EXPECT_EQ(sysshmem_getptr(nullptr), nullptr);
}

} // namespace
