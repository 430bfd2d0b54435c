/*
 * Writes arbitrary bytes to the console's preference file, reads them back as a dictionary,
 * applies that to the column widths and then paints the list. The check needs the console that the
 * start-up function installs. Rows and widths stay in that shared console, so a later call starts
 * from what an earlier one left.
 */
#include "consoleexercise.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/console.h"
#include "app/consolewindow.h"
#include "app/consolewindowinternal.h"
#include "app/preferences.h"
#include "app/zovobject.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace zovtest {

void startConsole()
{
    m_obj_init();
    jzovwindow_initclass();
    zov::app::console_install();
    jzovwindow_getinstance();
    zov::app::consolewindow_install();
}

void consolePreferenceBytes(const std::string &bytes)
{
    zov::app::t_jzovconsole *console = zov::app::console();
    ASSERT_NE(nullptr, console);
    short path = 0;
    char folder[MAX_PATH_CHARS] = "";
    ASSERT_EQ(0, preferences_path(nullptr, 1, &path));
    ASSERT_EQ(0, path_toabsolutesystempath(path, "zovwindow.zovpref", folder));
    if (std::FILE *f = std::fopen(folder, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Stays null if the read yields no dictionary, hence the test before freeing.
    t_dictionary *d = nullptr;
    preferences_readdictionary("zovwindow.zovpref", &d);
    t_object *dv = console->viewer->dv;
    jdataview_restorecolumnwidths(dv, d);
    if (d)
        object_free(d);
    const long objectWidth = jcolumn_getwidth(jdataview_getnamedcolumn(dv, gensym("object")));
    const long messageWidth = jcolumn_getwidth(jdataview_getnamedcolumn(dv, gensym("message")));
    EXPECT_TRUE(objectWidth >= 35 && objectWidth <= 500) << objectWidth;
    EXPECT_TRUE(messageWidth >= 35 && messageWidth <= 2000) << messageWidth;

    t_jzovwindow *c = jzovwindow_getinstance();
    // Counts from the rows already kept, so repeated calls top up to 100: with 30 present, 70 are
    // added.
    for (long i = static_cast<long>(console->viewer->rows->size()); i < 100; ++i) {
        // The text mixes a valid three-byte bullet with FF and FE, which never occur in UTF-8.
        jzovwindow_enqueue(c, nullptr, gensym(i % 2 ? "print" : ""), i % 4, 7, "row \xE2\x80\xA2 \xFF\xFE text");
        jzovwindow_qfn(c);
    }
    zov::app::showConsoleWindow();
    juce::ListBox *list = zov::toolkit::dataViewList(dv, console->view);
    ASSERT_NE(nullptr, list);
    list->setSize(500, 300);
    const long before = zov::toolkit::dataViewCellsPainted(dv);
    // The snapshot paints synchronously, so the counter can be compared straight afterwards.
    list->createComponentSnapshot(list->getLocalBounds(), true, 1.0f);
    EXPECT_GT(zov::toolkit::dataViewCellsPainted(dv), before);
}

} // namespace zovtest
