/* What the fuzz targets share. Each checks an input with the same GoogleTest assertions its
   seeded suite uses, called outside any test: GoogleTest prints a failed one as usual, and
   this ends the run there, so that the fuzzer keeps the input that broke it. */
#ifndef ZOV_TESTS_FUZZ_FUZZCHECK_H
#define ZOV_TESTS_FUZZ_FUZZCHECK_H

#include <gtest/gtest.h>

#include <cstdlib>

namespace zovfuzz {

class AbortOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.failed())
            std::abort();
    }
};

/* Call once, from LLVMFuzzerInitialize. */
inline void abortOnFailedChecks()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
}

} // namespace zovfuzz

#endif
