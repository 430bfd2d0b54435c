/* Message text on any bytes, read by a message buffer and by an object box's atom buffer:
   the checks of the seeded suites (kernel/messagebuffer_fuzz_test, atombuf_fuzz_test). The
   evaluation's and deletion's numbers come from the input, so that a saved input replays. */
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "kernel/startup.h"
#include "messagetextcheck.h"

namespace {

t_object *g_receiver;
bbtest::MessageTextTargets *g_targets;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::startKernelBase();
    zov::start_object_system();
    zov::ConsoleSink::instance().setEcho(false);
    g_receiver = bbtest::newReceiver();
    g_targets = new bbtest::MessageTextTargets(binbuf_new());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(std::hash<std::string_view>{}(input)));
    bbtest::exerciseMessageBuffer(input, rng, g_receiver, *g_targets);
    bbtest::exerciseAtomBuffer(input, g_receiver);
    bbtest::received().clear();
    zov::ConsoleSink::instance().clear();
    zov::app::takeAlerts();
    return 0;
}
