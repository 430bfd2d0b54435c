/* Lock-free readers raced against a writer: reader threads, each with a random generator of its
   own, read over and over until the writer has finished. */
#ifndef ZOV_TESTS_READERSBESIDE_H
#define ZOV_TESTS_READERSBESIDE_H

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace zovtest {

/* Runs writer() beside `count` threads that each call readOnce(random) until it returns. */
template <typename ReadOnce, typename Writer>
void readersBesideWriter(unsigned count, unsigned seed, ReadOnce readOnce, Writer writer)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < count; ++t)
        readers.emplace_back([&, t] {
            std::mt19937 random(seed + t);
            while (!done.load(std::memory_order_relaxed))
                readOnce(random);
        });
    writer();
    done.store(true);
    for (std::thread &reader : readers)
        reader.join();
}

} // namespace zovtest

#endif
