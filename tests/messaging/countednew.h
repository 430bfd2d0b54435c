/* A count of the allocations one thread makes through operator new, for tests that a path
   allocates nothing. The test program replaces the global operator new and delete
   (countednew.cpp) with ones that count. */
#ifndef ZOV_TESTS_MESSAGING_COUNTEDNEW_H
#define ZOV_TESTS_MESSAGING_COUNTEDNEW_H

namespace zovtest {

/* Counts the calling thread's allocations while it lives. */
class CountedNews {
public:
    CountedNews();
    ~CountedNews();
    CountedNews(const CountedNews &) = delete;
    CountedNews &operator=(const CountedNews &) = delete;

    long count() const { return count_; }

private:
    long count_ = 0;
    long *outer_;
};

} // namespace zovtest

#endif
