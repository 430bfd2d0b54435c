/*
 * Gives arbitrary bytes to a hosted fake plug-in, first as a preset text and then as a preset
 * file, and compares what the processor received with what the input allows. A separate parse of
 * the text supplies the expected byte count. The target's processor is the shared state: its
 * record of the last state's kind is cleared before a message whose arrival is judged by it.
 */
#include "presetexercise.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "files/filestest.h"
#include "audiohosttest.h"

namespace zovtest {
namespace {

/* The block's bytes (the toolkit's own comparison hands a null pointer to memcmp when empty). */
std::string bytesOf(const juce::MemoryBlock &block)
{
    return block.isEmpty() ? std::string() : std::string(static_cast<const char *>(block.getData()), block.getSize());
}

} // namespace

long acceptedPresetCount(const std::string &text)
{
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 10 || text.find('\0') != std::string::npos)
        return -1;
    uint64_t count = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        count = count * 10 + uint64_t(text[i] - '0');
    }
    const std::string groups = text.substr(dot + 1);
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // In bits, "3.AAAA" needs 24 and has 24, so it passes; "4.AAAAA" needs 32 and has 30, so it is
    // refused.
    if (groups.find_first_not_of(alphabet) != std::string::npos || count * 8 > groups.size() * 6 || count > INT32_MAX)
        return -1;
    return long(count);
}

void exercisePresetBytes(const PresetTarget &target, const std::string &bytes)
{
    FakeProcessor *p = target.processor;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    p->lastStateKind.clear();
    call(target.wrapper, "setpresetblobbase64", long(1), text.c_str());
    const long expected = acceptedPresetCount(text);
    if (expected < 0) {
        EXPECT_EQ(p->lastStateKind, "") << ::testing::PrintToString(text);
    } else {
        EXPECT_EQ(p->lastStateKind, "bank") << ::testing::PrintToString(text);
        // Being fatal, a wrong size leaves the function here and skips the second round trip and
        // the file part.
        ASSERT_EQ(long(p->lastState.getSize()), expected) << ::testing::PrintToString(text);
        /* The canonical text of what arrived must be accepted and bring back the same bytes. */
        const std::string arrived = bytesOf(p->lastState);
        const std::string canonical = p->lastState.toBase64Encoding().toStdString();
        EXPECT_EQ(acceptedPresetCount(canonical), expected) << canonical;
        // Without this reset the bytes of the first call would still be there, and a refused
        // canonical text would look like a successful one.
        p->lastState.reset();
        call(target.wrapper, "setpresetblobbase64", long(1), canonical.c_str());
        EXPECT_EQ(bytesOf(p->lastState), arrived) << ::testing::PrintToString(text);
    }
    // The file gets the uncut bytes, NULs included, as a file's length does not depend on its
    // contents.
    writeFile(target.folder + "/in.fxb", bytes);
    p->lastStateKind.clear();
    call(target.wrapper, "loadpresetfile", "in.fxb", target.path, long(0));
    if (bytes.empty()) {
        EXPECT_EQ(p->lastStateKind, "");
    } else {
        EXPECT_EQ(p->lastStateKind, "program");
        EXPECT_EQ(bytesOf(p->lastState), bytes);
    }
}

} // namespace zovtest
