/*
 * Puts a drop-down list of texts into a patcher box. The box holds the list and the chosen text,
 * while each view's combo box is a copy that applyMenu brings into line with them. The "clear" and
 * "append" messages change the list and then ask for a refresh. A user's pick goes the other way:
 * the component writes it to the box, refreshes the views and sends "modified". menubox_initclass
 * must run before a box can be made.
 */
#include "docs/lessons/menubox.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "browserui/boxes/boxkit.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"

namespace zov::docs {

namespace {

// The BrowserBox must stay the first member, since asMenu and the calls that pass &x->b treat both
// as one address.
struct MenuBox {
    browserui::BrowserBox b;
    // Owned by the box: made in menuNew, deleted in menuFree.
    std::vector<std::string> *items;
    t_symbol *activename;
};

t_class *g_menu = nullptr;

MenuBox *asMenu(browserui::BrowserBox *box) { return reinterpret_cast<MenuBox *>(box); }

class MenuComponent : public juce::ComboBox, public browserui::BoxPart {
public:
    MenuComponent()
    {
        setWantsKeyboardFocus(false);
        onChange = [this] { chosen(); };
    }

private:
    void chosen()
    {
        MenuBox *x = asMenu(owner);
        const int index = getSelectedItemIndex();
        // The index is -1 when nothing is selected, and may pass the end if the list shrank before
        // this view was refreshed.
        if (!x || index < 0 || size_t(index) >= x->items->size())
            return;
        t_symbol *name = gensym((*x->items)[size_t(index)].c_str());
        if (name == x->activename)
            return;
        x->activename = name;
        // A client hearing of the choice may free the box: the other views are shown it first.
        browserui::BrowserBox *box = owner;
        browserui::refreshBrowserBox(box);
        object_notify(box, gensym("modified"), nullptr);
    }
};

juce::Component *makeMenu(browserui::BrowserBox *) { return new MenuComponent; }

void applyMenu(browserui::BrowserBox *box, juce::Component *c)
{
    MenuBox *x = asMenu(box);
    auto *menu = static_cast<MenuComponent *>(c);
    const std::vector<std::string> &items = *x->items;
    // The menu is refilled only when its count or a text differs, so a mere change of choice
    // leaves its items alone.
    bool same = menu->getNumItems() == int(items.size());
    for (int i = 0; same && i < int(items.size()); ++i)
        same = menu->getItemText(i) == juce::String::fromUTF8(items[size_t(i)].c_str());
    if (!same) {
        menu->clear(juce::dontSendNotification);
        // Ids are the index plus one because JUCE keeps 0 for no selection.
        for (size_t i = 0; i < items.size(); ++i)
            menu->addItem(juce::String::fromUTF8(items[i].c_str()), int(i) + 1);
    }
    int chosen = 0;
    // The first match wins: with items a, b, b and activename b, chosen is 2. Without a match it
    // stays 0 and the menu shows no choice.
    for (size_t i = 0; i < items.size() && !chosen; ++i)
        if (x->activename && items[i] == x->activename->s_name)
            chosen = int(i) + 1;
    // Without dontSendNotification this would fire onChange and run chosen() again from within a
    // refresh.
    menu->setSelectedId(chosen, juce::dontSendNotification);
}

void *menuNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = asMenu(browserui::newBrowserBox(g_menu, argc, argv, &makeMenu, &applyMenu, &d));
    if (!x)
        return nullptr;
    // Set before finishBrowserBox, because applyMenu dereferences the list unchecked.
    x->items = new std::vector<std::string>;
    x->activename = gensym("");
    browserui::finishBrowserBox(&x->b, d);
    return x;
}

void menuFree(MenuBox *x)
{
    browserui::freeBrowserBox(&x->b);
    delete x->items;
}

void menuClear(MenuBox *x)
{
    // activename is kept, so appending the same text again selects it again.
    x->items->clear();
    browserui::refreshBrowserBox(&x->b);
}

/* The item's text: the atoms' texts joined by spaces. */
void menuAppend(MenuBox *x, t_symbol *, long argc, t_atom *argv)
{
    std::string text;
    for (long i = 0; i < argc; ++i) {
        char number[64] = "";
        if (atom_gettype(argv + i) == ATOM_LONG)
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(atom_getlong(argv + i)));
        else if (atom_gettype(argv + i) == ATOM_FLOAT)
            std::snprintf(number, sizeof number, "%g", atom_getfloat(argv + i));
        const t_symbol *s = atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i) : nullptr;
        text += (i ? " " : "") + std::string(s ? s->s_name : number);
    }
    x->items->push_back(text);
    browserui::refreshBrowserBox(&x->b);
}

} // namespace

juce::ComboBox *menuBoxComponent(t_object *box)
{
    if (!box || object_class(box) != g_menu)
        return nullptr;
    const std::vector<juce::Component *> all = browserui::browserBoxComponents(reinterpret_cast<browserui::BrowserBox *>(box));
    return all.empty() ? nullptr : static_cast<MenuComponent *>(all.front());
}

} // namespace zov::docs

extern "C" void menubox_initclass(void)
{
    using namespace zov::docs;
    if (g_menu)
        return;
    t_class *c = zov::browserui::newBrowserBoxClass("menubox", zov::asMethod(&menuNew), zov::asMethod(&menuFree),
                                                    sizeof(MenuBox));
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&menuClear), "clear", 0);
    class_addmethod(c, zov::asMethod(&menuAppend), "append", ATOM_VARLIST, 0);
    zov::browserui::addBoxAttribute(c, "activename", "symbol", offsetof(MenuBox, activename));
    zov::browserui::registerBrowserBoxClass(c);
    // Set last, so a failed class creation leaves it null and a later call tries again.
    g_menu = c;
}
