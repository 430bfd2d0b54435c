#include <gtest/gtest.h>

#include "messaging/messagingstartup.h"
#include "objects/classicobjects.h"

namespace {

// The layers join the object system's start-up as they do in the program, before any suite
// starts the object system.
class ObjectsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zov::messaging::startup();
        zov::objects::startup();
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new ObjectsEnvironment);

} // namespace
