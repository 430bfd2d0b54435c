#include <gtest/gtest.h>

#include "kernel/startup.h"

namespace {

// Every suite of this program runs with the kernel base started, as the application does
// before anything else touches the kernel.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { zov::startKernelBase(); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

} // namespace
