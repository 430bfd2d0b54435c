#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "app/console.h"
#include "consolecapture.h"
#include "kernel/console.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

class ConsoleThreads : public consoletest::ConsoleFixture {};

/* Four threads post through objects they make and free while the main thread drains: every
   row arrives whole, each thread's rows keep their order, and nothing is lost unless the
   truncation error says so. */
TEST_F(ConsoleThreads, PostersFreeingTheirObjectsWhileTheMainThreadDrains)
{
    constexpr int threads = 4;
    constexpr int posts = 20000;
    constexpr int postsPerObject = 50;
    jzovwindow_getinstance();
    object_free(consoletest::newNamed("")); /* the class is made here, not by the first poster */
    std::atomic<int> running{threads};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([t, &running] {
            t_object *x = nullptr;
            for (int i = 0; i < posts; ++i) {
                if (i % postsPerObject == 0) {
                    if (x)
                        object_free(x);
                    x = consoletest::newNamed("poster");
                    object_obex_enforce(x);
                }
                object_post(i % 3 ? x : nullptr, "t%d n%d", t, i);
            }
            object_free(x);
            running.fetch_sub(1);
        });
    }
    t_jzovwindow *c = jzovwindow_getinstance();
    while (running.load() > 0)
        jzovwindow_qfn(c);
    for (std::thread &poster : posters)
        poster.join();
    zov::app::console_drainall();

    std::map<int, int> last;
    long rowsSeen = 0;
    bool truncated = false;
    for (const consoletest::Row &row : consoletest::rows()) {
        if (row.kind == 1) {
            truncated = true;
            continue;
        }
        int t = -1;
        int n = -1;
        char rest = 0;
        ASSERT_EQ(std::sscanf(row.text.c_str(), "t%d n%d%c", &t, &n, &rest), 2) << row.text;
        ASSERT_TRUE(t >= 0 && t < threads) << row.text;
        auto seen = last.find(t);
        EXPECT_TRUE(seen == last.end() || seen->second < n) << row.text;
        last[t] = n;
        EXPECT_EQ(row.name, n % 3 ? "poster" : "") << row.text;
        ++rowsSeen;
    }
    if (!truncated) {
        EXPECT_EQ(rowsSeen, static_cast<long>(threads) * posts);
    }
    EXPECT_GT(rowsSeen, 0);
}

} // namespace
