/*
 * The run borrows shared state and puts it back: the object bound to "zov" is swapped for a
 * recorder kept for the whole process, and jm_shutdown clears the menus before the load and again
 * after the last item. Ids are gathered from the built popup menus first and run afterwards, so a
 * command that changes the menus cannot disturb the walk.
 */
#include "menuexercise.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "object/classes.h"
#include "object/objects.h"

namespace menustest {

namespace {

struct Recorder {
    t_object ob;
};

long g_heard = 0;

t_object *recorder()
{
    static t_class *const c = [] {
        t_class *k = class_new("menuexercise_recorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](Recorder *, t_symbol *, long, t_atom *) { ++g_heard; }), "anything",
                        ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    static t_object *const x = static_cast<t_object *>(object_alloc(c));
    return x;
}

void collectIds(const juce::PopupMenu &menu, std::vector<int> &ids)
{
    // An item with a submenu gives its children's ids in place of its own. Entries with id 0, such
    // as separators, cannot be run and are left out.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.subMenu)
            collectIds(*item.subMenu, ids);
        else if (item.itemID != 0)
            ids.push_back(item.itemID);
    }
}

} // namespace

long exerciseInterfaceBytes(const uint8_t *data, std::size_t size)
{
    // The bytes need not end in a null, so the string adds one; a zero byte inside them ends the
    // text the parser sees.
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *file = dictionary_fromjson(text.c_str());
    if (!file)
        return 0;
    t_dictionary *interface = nullptr;
    // A file without a usable "interface" entry is taken as the interface itself. The pointer is
    // only borrowed from file, so file alone is freed at the end.
    if (dictionary_getdictionary(file, gensym("interface"), reinterpret_cast<t_object **>(&interface)) != 0 ||
        !interface)
        interface = file;
    t_symbol *application = gensym("zov");
    void *previous = application->s_thing;
    application->s_thing = recorder();
    jm_shutdown();
    jmenu_interface_fromdictionary(interface);
    long run = 0;
    if (ZovMenuModel *model = sysmenu_getbar()) {
        std::vector<int> ids;
        const int count = model->getMenuBarNames().size();
        for (int i = 0; i < count; ++i)
            collectIds(model->getMenuForIndex(i, {}), ids);
        for (int id : ids) {
            interface_process(id, nullptr);
            ++run;
        }
    }
    jm_shutdown();
    application->s_thing = previous;
    object_free(file);
    return run;
}

} // namespace menustest
