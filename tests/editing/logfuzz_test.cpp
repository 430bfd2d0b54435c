/* Editing logs are outside input: damaged, hostile or huge ones give a partial history or
   none, never a crash or a hang. The fuzz target (tests/fuzz/editinglog.cpp) runs the same
   check on any bytes. */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kernel/consolesink.h"
#include "logreplay.h"

namespace {

// Starts the editing layers once for the suite and turns off console echo, because damaged logs
// can produce a great many messages.
class LogFuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zovtest::startEditingLayers(); }
    void SetUp() override { zov::ConsoleSink::instance().setEcho(false); }
};

std::string command(long long serial, const std::string &invocations)
{
    // The same invocations serve as do and undo lists, so bad ones are met in both directions.
    // They are pasted in unquoted and may be malformed on purpose.
    return R"({"name": "c", "serialnumber": )" + std::to_string(serial) + R"(, "do_invocations": [)" + invocations +
           R"(], "undo_invocations": [)" + invocations + "]}";
}

std::string log(const std::string &undostack, const std::string &redostack = "")
{
    // With the saved serial fixed at 5, undo steps from 6 upwards count as unsaved. An empty
    // redostack leaves its key out altogether.
    std::string s = R"({"undo": {"savedserialnumber": 5, "undostack": [)" + undostack + "]";
    if (!redostack.empty())
        s += R"(, "redostack": [)" + redostack + "]";
    return s + "}}";
}

const std::string kMove =
    R"({"message": "setboxrect", "arguments": ["patching_rect", 1, {"type": "jbox", "id": "obj-1"}, 40, 40, 60, 22]})";

TEST_F(LogFuzz, BadLogsGiveAPartialHistoryOrNone)
{
    // The cases run from broken JSON and wrong value types to unknown messages, ids of absent
    // boxes, counts that do not fit their arguments and repeated or unpaired z-order entries. The
    // serials include a negative one and 9223372036854775807, the largest signed 64-bit value,
    // where adding one would overflow. The last case has a redo stack out of order, 3, 2, 99, with
    // 99 above the saved serial.
    const std::string cases[] = {
        "",
        "{\"undo\": {\"undostack\": [",
        "[1, 2, 3]",
        R"({"undo": 7})",
        R"({"undo": {"savedserialnumber": "x", "undostack": 5, "redostack": [1, "a", {"name": 3,
            "serialnumber": "z", "do_invocations": {"message": 4}}]}})",
        log(command(6, R"({"message": "dispose"}, {"message": "quit", "arguments": [1]}, {"nomessage": 1})")),
        log(command(6, R"({"message": "setboxrect", "arguments": ["patching_rect", 1, "obj-99", 1, 2, 3, 4]},
                         {"message": "removeobjects", "arguments": [{"type": "jbox", "id": "obj-99"}]},
                         {"message": "removelines", "arguments": [{"type": "jpatchline", "box1": "obj-1"}]},
                         {"message": "setboxrect", "arguments": [1]})")),
        log(command(6, R"({"message": "setattr", "arguments": ["hidden", -1, 1000, 1, "obj-1"]},
                         {"message": "setattr", "arguments": ["hidden", -1, -3, "obj-1"]},
                         {"message": "setpatcherattr", "arguments": ["gridsize", 99, 1]},
                         {"message": "setparameterattr", "arguments": ["x", "y", 5]})")),
        log(command(4611686018427387904LL, kMove) + "," + command(-7, kMove) + "," +
            command(9223372036854775807LL, kMove)),
        log(command(6, R"({"message": "setzorder", "arguments": ["obj-1", "obj-2", "obj-2", "obj-1", "obj-1"]},
                         {"message": "setzorder", "arguments": ["obj-1", "obj-2", "obj-2", "obj-1"]})")),
        log(command(6, R"({"message": "newobjects", "arguments": [1, {"box": 5}, {"nobox": {}}, "x"]},
                         {"message": "newlines", "arguments": [{"patchline": {"source": ["obj-1", 99],
                          "destination": ["obj-77", 0]}}, 3]},
                         {"message": "entertext", "arguments": [{"type": "jbox", "id": "obj-1"}]},
                         {"message": "bringtofront", "arguments": [{"type": "jbox", "id": "obj-1"}, 5]})")),
        log("", command(3, kMove) + "," + command(2, kMove) + "," + command(99, kMove)),
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        // Nothing is compared here: the partial history may vary, and returning at all is the
        // point.
        zovtest::replayLogText(text);
    }
}

TEST_F(LogFuzz, AHundredThousandCommandsReplayWithoutTrouble)
{
    std::string commands;
    // Stacks are listed top first, so serials fall from 100005 to 6, which keeps every command
    // above the saved serial 5.
    for (long long n = 0; n < 100000; ++n)
        commands += (n ? "," : "") + command(100005 - n, kMove);
    zovtest::replayLogText(log(commands));
}

TEST_F(LogFuzz, MutatedLogsGiveAPartialHistoryOrNone)
{
    const std::string valid = log(command(7, kMove) + "," + command(6, kMove), command(5, kMove));
    // The fixed seed lets one build produce the same 300 texts on each run, so a failure can be
    // repeated.
    std::mt19937 random(54);
    for (int i = 0; i < 300; ++i) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The text cannot become empty here: at most four edits remove up to 8 characters each
            // from a text of several hundred, so the remainder is well defined.
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                // Values 0 to 127 include the zero byte, which std::string keeps in the middle of
                // the text.
                text[at] = static_cast<char>(random() % 128);
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                // Repeats up to 20 characters from elsewhere in the text, which yields doubled
                // keys and brackets that random bytes would seldom form.
                text.insert(at, text.substr(random() % text.size(), 1 + random() % 20));
            }
        }
        SCOPED_TRACE(text);
        zovtest::replayLogText(text);
    }
}

} // namespace
