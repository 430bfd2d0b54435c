/* What the colour suites share: a fresh world (HOME and the XDG folders in a new temporary
   folder, so the preferences folder is the test's own), the layers started with the colour
   classes, the toolkit's message loop, and files written into the preferences folder. */
#ifndef ZOV_TESTS_TOOLKITBOXES_COLOURTEST_H
#define ZOV_TESTS_TOOLKITBOXES_COLOURTEST_H

#include <gtest/gtest.h>

#include <string>

namespace juce {
class Component;
}

namespace zovtest {

/* The preferences folder's id and its place on disk. */
short preferencesFolderId();
std::string preferencesFolder();
void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);
/* A press and release in the middle of the component, as the toolkit delivers them. */
void clickComponent(juce::Component &c);
/* Delivers what the toolkit's message loop holds. */
void pumpMessages();

class ColourTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

} // namespace zovtest

#endif
