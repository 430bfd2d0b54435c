/* Any bytes as the clue file "zovclues.json": read into the clue table, then every element the
   table holds written to the clue window, shown once at the start so that the texts reach its
   boxes (the checks of app/cluetable_test: each written pair is the last clue, headline and
   text as the table gives them). */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/cluetable.h"
#include "app/cluewindow.h"
#include "app/zovpatchermessages.h"
#include "fuzzcheck.h"
#include "fuzzworld.h"
#include "kernel/consolesink.h"

namespace {

std::string g_clueFile;
short g_clueFolder = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    g_clueFolder = zovfuzz::startWorldWithFile("/Users/someone/zovclues.json", "{}", g_clueFile);
    jclue_show();
    EXPECT_NE(zov::app::cluePatcher(), nullptr) << "the clue window was not made";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ofstream(g_clueFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    zov::app::clearClueTable();
    jclue_interface_fromfile("zovclues.json", g_clueFolder);
    for (const auto &[cls, element] : zov::app::clueTableElements()) {
        t_symbol *headline = nullptr, *text = nullptr;
        EXPECT_EQ(jclue_getmessage(cls, element, &headline, &text), ZOV_ERR_NONE);
        jclue_writemessage(cls, element);
        const zov::app::ClueText clue = zov::app::lastClue();
        EXPECT_EQ(clue.headline, headline->s_name);
        EXPECT_EQ(clue.text, text->s_name);
    }
    zov::ConsoleSink::instance().clear();
    return 0;
}
