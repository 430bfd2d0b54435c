#include <gtest/gtest.h>

#include "messaging/messagingstartup.h"

namespace {

// The messaging classes join the object system's start-up as they do in the program, before
// any suite starts the object system.
class MessagingEnvironment : public ::testing::Environment {
public:
    void SetUp() override { zov::messaging::startup(); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new MessagingEnvironment);

} // namespace
