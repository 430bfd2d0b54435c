/* What the object-system suites share: the start of the object system, the console lines a
   test produced, and a few small classes made fresh for each test. */
#ifndef ZOV_TESTS_OBJECT_OBJECTTEST_H
#define ZOV_TESTS_OBJECT_OBJECTTEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace zovtest {

/* Every suite starts the object system the way the application does. */
class ObjectSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }

    /* The texts of the console lines posted since the last call, oldest first. */
    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }
};

/* A name no other test uses. */
inline std::string uniqueName(const char *stem)
{
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(++counter);
}

/* A plain instance: the header and two words a test can read. */
struct Plain {
    t_object ob;
    void *first;
    void *second;
};

inline t_class *newPlainClass(const std::string &name)
{
    return class_new(name.c_str(), nullptr, nullptr, sizeof(Plain), nullptr, 0);
}

} // namespace zovtest

#endif
