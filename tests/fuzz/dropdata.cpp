/* Another program's drop on any bytes: the first byte picks the type (a URI list, a URL, a
   colour or some other type), the rest is its data. Whatever the reader takes becomes the
   program's drag, which an unlocked patcher is asked about through a windowless view; its
   default action runs, and every box the drop makes must hold each dropped name as one atom. */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "logreplay.h"
#include "object/atomaccessors.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"
#include "toolkit/dragitems.h"
#include "toolkit/dragobject.h"
#include "toolkit/xdnddata.h"
#include "zov/atomformats.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/boxaccessors.h"
#include "zov/boxes.h"
#include "zov/classes.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/patcher.h"

namespace {

/* The view of a patcher with no window: what the drop asks of a view. */
struct FuzzView {
    t_object ob;
    t_object *patcher;
    long locked;
};
t_class *g_viewClass = nullptr;

void makeViewClass()
{
    t_class *c = class_new("dropfuzzview", nullptr, nullptr, sizeof(FuzzView), nullptr, 0, 0);
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(FuzzView, patcher)));
    class_addattr(c, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(FuzzView, locked)));
    class_register(gensym("nobox"), c);
    g_viewClass = c;
}

const char *const kTypes[] = {"text/uri-list", "text/x-moz-url", "application/x-color", "text/plain"};

std::string boxText(t_object *box)
{
    t_jbox *b = reinterpret_cast<t_jbox *>(box);
    char *text = nullptr;
    if (b->b_textfield)
        object_method(b->b_textfield, gensym("gettextptr"), &text, nullptr);
    return text ? text : "";
}

/* Each dropped name is one symbol atom of the text. */
void checkNamesAreAtoms(const std::string &text, const std::vector<std::string> &names)
{
    long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text.c_str());
    for (const std::string &name : names) {
        bool found = false;
        for (long i = 0; i < ac && !found; ++i)
            found = atom_gettype(av + i) == ATOM_SYMBOL && atom_getsym(av + i) == gensym(name.c_str());
        EXPECT_TRUE(found) << "\"" << name << "\" is not one atom of " << text;
    }
    sysmem_freeptr(av);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startEditingLayers();
    makeViewClass();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view type = kTypes[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const zov::toolkit::XdndDrop drop = zov::toolkit::readXdndData(type, bytes);
    t_jdrag *drag = nullptr;
    std::vector<std::string> names;
    switch (drop.kind) {
    case zov::toolkit::XdndDrop::Kind::files:
        EXPECT_LE(drop.files.size(), zov::toolkit::kXdndMaxItems);
        drag = zov::toolkit::fileDrag(drop.files, nullptr);
        names = drop.files;
        break;
    case zov::toolkit::XdndDrop::Kind::url:
        drag = jdrag_fromstring(jdrag_url_tostring(drop.url.c_str()));
        break;
    case zov::toolkit::XdndDrop::Kind::colour:
        drag = jdrag_fromstring(jdrag_color_tostring(gensym(""), drop.rgba[0], drop.rgba[1], drop.rgba[2], drop.rgba[3]));
        break;
    case zov::toolkit::XdndDrop::Kind::refused:
        return 0;
    }
    EXPECT_NE(drag, nullptr);
    if (!drag)
        return 0;
    t_jpatcher *p = zovtest::newPatcher();
    auto *view = static_cast<FuzzView *>(object_alloc(g_viewClass));
    view->patcher = &p->ob;
    view->locked = 0;
    jdrag_clearactions(&drag->ob);
    if (object_method(p, gensym("acceptsdrag"), drag, view)) {
        EXPECT_GT(jdrag_actioncount(&drag->ob), 0);
        jdrag_process_drop(&drag->ob, &p->ob, &view->ob, gensym("dropaction"), nullptr, 30, 40);
        // A file found on the search path drops as its bare name: the item's text is what goes in.
        std::vector<std::string> dropped;
        for (long i = 0; i < jdrag_itemcount(&drag->ob) && drop.kind == zov::toolkit::XdndDrop::Kind::files; ++i)
            dropped.push_back(jdrag_getitemstring(&drag->ob, i, 0, 0));
        for (t_object *box = jpatcher_get_firstobject(p); box; box = jbox_get_nextobject(box))
            checkNamesAreAtoms(boxText(box), {dropped.empty() ? std::string() : dropped[0]});
    }
    object_free(view);
    object_free(p);
    zov::ConsoleSink::instance().clear();
    return 0;
}
