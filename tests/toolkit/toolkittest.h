/* What the toolkit suites share: the object system with the data layer, an owner box class
   that records what it hears, seams that record the patcher's notifications, and a fake font
   measurer with a fixed advance per character. */
#ifndef ZOV_TESTS_TOOLKIT_TOOLKITTEST_H
#define ZOV_TESTS_TOOLKIT_TOOLKITTEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/types.h"
#include "testconsole.h"
#include "toolkit/textfield.h"

namespace zovtest {

/* The owner: stands for a box. Its patcher is any non-null pointer the seams hand back. */
struct FakeOwner {
    t_object ob;
    t_object *patcher;
    t_object *frozen_text;
    double textcolor[4];
    t_symbol *fontname;
    double fontsize;
    long textchangedCount;
};

/* What the fake seams and the fake measurer saw. */
struct Heard {
    std::vector<std::string> boxNotifications;
    long validateCount = 0;
    long measureCount = 0;
    double lastWrapWidth = 0.0;
    std::string lastMeasuredText;
    std::string paintedText;
    t_jrgba paintedColor{};
    long paintCount = 0;
    t_object *lockedView = nullptr;
};

Heard &heard();

/* Advance per character and line height of the fake measurer: 7 by the font size. */
constexpr double ADVANCE = 7.0;

class TextFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A new owner with a patcher, and its field (not ready). */
    FakeOwner *newOwner(bool withPatcher = true);
    t_object *newField(FakeOwner *owner);
    t_textfield *field() { return reinterpret_cast<t_textfield *>(field_); }

    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }

    FakeOwner *owner_ = nullptr;
    t_object *field_ = nullptr;
};

/* Calls of the field's private messages. */
t_zov_err settext(t_object *field, const char *text);
std::string textOf(t_object *field);
/* Runs what other threads queued for the main thread. */
void runMainQueue();

} // namespace zovtest

#endif
