#include <gtest/gtest.h>

#include <string>

#include "app/zovobject.h"
#include "apptest.h"
#include "files/dialogfolders.h"
#include "files/filedialogs.h"
#include "files/fontmap.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"

namespace {

void send(const char *message, std::initializer_list<t_atom> args)
{
    std::vector<t_atom> argv(args);
    typedmess(zov::app::zovObject(), gensym(message), static_cast<long>(argv.size()), argv.data());
}

t_atom symbolAtom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

t_atom longAtom(long n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

TEST(ZovFileMessages, ReachTheFileLayer)
{
    ASSERT_NE(zov::app::zovObject(), nullptr);
    send("testing_dialogsuppress", {longAtom(1)});
    EXPECT_EQ(zov::files::dialogSuppress(), 1);
    send("testing_dialogsuppress", {longAtom(0)});
    EXPECT_EQ(zov::files::dialogSuppress(), 0);

    send("setdlgtofilepath", {longAtom(0)});
    EXPECT_FALSE(zov::files::dialogToFilePath());
    send("setdlgtofilepath", {longAtom(1)});
    EXPECT_TRUE(zov::files::dialogToFilePath());

    send("fontmap", {symbolAtom("Geneva"), symbolAtom("Arial")});
    send("savefontmap", {symbolAtom("Monaco"), symbolAtom("Courier")});
    char mapped = 0;
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Arial"));
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &mapped), gensym("Monaco"));

    char folder[2048];
    ASSERT_EQ(path_topathname(path_getdefault(), "", folder), 0);
    zov::files::clearDialogFolders();
    send("setdialogpath", {symbolAtom("xy"), symbolAtom(folder)});
    short path = 0;
    EXPECT_EQ(fileutils_getdialogpath('x' << 24 | 'y' << 16 | ' ' << 8 | ' ', &path), 0);
    EXPECT_EQ(path, path_getdefault());
    zov::files::clearDialogFolders();
}

} // namespace
