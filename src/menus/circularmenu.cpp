/* The menu layer's half of the boxes' popup menus (view/circularmenu.h): building the object
   menu and the inlet menu from their definitions, tracking the enumerated entry under the
   mouse, and sending a choice.

   Every step after a message to the view or the box checks that the box and canvas components
   still stand: the view's enumerations, "enumitemtrack", the end of a box's text entry and the
   choice itself may free the box, the view or both, also while the popup is up. */
#include "view/circularmenu.h"

#include <algorithm>
#include <cstring>

#include "app/interface.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/runcommand.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"

namespace zov::view {

namespace {

using zov::sym;

constexpr t_atom_long kFirstGivenNumber = 100;      /* the object menu's numbers for items without one */
constexpr t_atom_long kFirstInletMenuNumber = 500;  /* the inlet menu's numbers */
/* A command's flag: the view adds the enumerated entries to the popup itself. */
constexpr t_atom_long kViewAddsEntries = 8192;

bool isSeparatorItem(const t_jmenuitem *item)
{
    return item == zov::menus::sharedSeparator() || item->i_kind == JMENUITEM_SEPARATOR;
}

t_jpopupmenu *newStandardPopup()
{
    t_jpopupmenu *popup = jpopupmenu_create();
    jpopupmenu_setstandardstyle(popup, 1, 0, 0);
    return popup;
}

void setHeaderColourNamed(t_jpopupmenu *popup, t_symbol *name)
{
    t_jrgba colour{};
    if (name && jcolor_getcolor(name, &colour, nullptr) == 0)
        jpopupmenu_setheadercolor(popup, &colour);
}

t_symbol *headerColourName(const t_jcommand *command)
{
    return sym((std::string(command->c_name->s_name) + "_header").c_str());
}

/* What an enumeration answers. The arrays are the enumerator's when it sets the no-free flag;
   else they are memory blocks handed over, whose recorded sizes bound how far they are read. */
struct Enumeration {
    long count = 0;
    t_symbol **entries = nullptr;
    t_jsurface **icons = nullptr;
    void *context = nullptr;
    long nofree = 0;

    void ask(t_object *view, t_symbol *message, t_object *box)
    {
        object_method(view, message, message, box, &count, &entries, &icons, &context, &nofree);
        count = std::max(count, 0L);
        if (!nofree && entries)
            count = std::min<long>(count, static_cast<long>(sysmem_ptrsize(entries) / sizeof(t_symbol *)));
        if (!entries)
            count = 0;
    }

    t_jsurface *iconAt(long i) const
    {
        if (!icons)
            return nullptr;
        if (!nofree && static_cast<t_ptr_uint>(i) >= sysmem_ptrsize(icons) / sizeof(t_jsurface *))
            return nullptr;
        return icons[i];
    }

    void release()
    {
        if (!nofree) {
            sysmem_freeptr(entries);
            sysmem_freeptr(icons);
        }
        entries = nullptr;
        icons = nullptr;
    }
};

/* Adds an enumeration's entries to the popup: "-" a separator, "!" a tick; the command's
   header (and its colour) before the first entry, or always when asked. Answers how many
   entries it added. */
long addEnumeratedEntries(t_jpopupmenu *popup, const t_jcommand *command, t_atom_long number,
                          const Enumeration &answer, bool headerAlways)
{
    static t_symbol *const dash = sym("-");
    bool headed = false;
    auto head = [&] {
        if (headed)
            return;
        headed = true;
        jpopupmenu_addheader(popup, command->c_label ? command->c_label->s_name : "");
        setHeaderColourNamed(popup, headerColourName(command));
    };
    if (headerAlways)
        head();
    if (number >= PostCircularMenu::kItemNumberLimit || number < 0) {
        cpost("menu item number %lld of \"%s\" is past the entry ids: its entries are not added\n",
              static_cast<long long>(number), command->c_name->s_name);
        return 0;
    }
    long added = 0;
    for (long i = 0; i < answer.count; ++i) {
        if (i >= PostCircularMenu::kPositionLimit) {
            cpost("\"%s\" lists %ld entries: those past position %ld are not added\n", command->c_name->s_name,
                  answer.count, PostCircularMenu::kPositionLimit - 1);
            break;
        }
        t_symbol *entry = answer.entries[i];
        if (!entry)
            continue; // a position without a text
        if (entry == dash) {
            jpopupmenu_addseperator(popup);
            continue;
        }
        head();
        const char *text = entry->s_name;
        const bool ticked = text[0] == '!';
        jpopupmenu_additem(popup, PostCircularMenu::enumeratedEntryId(number, i), ticked ? text + 1 : text, nullptr,
                           ticked ? 1 : 0, 0, answer.iconAt(i));
        ++added;
    }
    return added;
}

void storeContext(hashtab *contexts, const t_jcommand *command, void *context)
{
    if (contexts)
        hashtab_store(contexts, command->c_name, static_cast<t_object *>(context));
}

hashtab *newContexts()
{
    hashtab *contexts = hashtab_new(0);
    if (contexts)
        hashtab_flags(contexts, OBJ_FLAG_MEMORY);
    return contexts;
}

char *copiedText(const juce::String &text)
{
    const char *utf8 = text.toRawUTF8();
    const size_t size = std::strlen(utf8) + 1;
    char *copy = sysmem_newptr(static_cast<t_ptr_uint>(size));
    if (copy)
        std::memcpy(copy, utf8, size);
    return copy;
}

} // namespace

PostCircularMenu::PostCircularMenu(BoxComponent *box, PatcherComponent *canvas)
    : boxComponent(box), patcherComponent(canvas), menu(jmenu_lookup(sym("modifymenu"))),
      boxObject(box ? box->box : nullptr), view(canvas ? canvas->view : nullptr)
{
}

PostCircularMenu::~PostCircularMenu()
{
    if (contexts)
        object_free(contexts);
    jpopupmenu_destroy(popupMenu);
    for (t_jpopupmenu *sub : submenus)
        jpopupmenu_destroy(sub);
}

void PostCircularMenu::show(BoxComponent *box, PatcherComponent *canvas)
{
    if (!box || !canvas)
        return;
    PostCircularMenu m(box, canvas);
    m.selectBox();
    m.makePopup();
    m.popup();
}

void PostCircularMenu::selectBox()
{
    if (boxComponent && boxComponent->isEditing())
        boxComponent->endEdit();
    if (!boxComponent || !patcherComponent)
        return;
    t_atom a{};
    atom_setobj(&a, boxObject);
    object_attr_setvalueof(view, sym("selectedboxes"), 1, &a);
}

void PostCircularMenu::makePopup()
{
    if (!menu || !menu->m_items || !boxComponent || !patcherComponent)
        return;
    jpopupmenu_setitemcallback(&itemCallback, this);
    popupMenu = newStandardPopup();
    setHeaderColourNamed(popupMenu, sym("patcher_circle_fill"));
    t_symbol *name = nullptr;
    static t_symbol *const menuClassName = sym("getmenuclassname");
    if (zgetfn(boxObject, menuClassName))
        object_method(boxObject, menuClassName, &name);
    if (!name)
        name = object_classname(jbox_get_object(boxObject));
    jpopupmenu_addheader(popupMenu, name ? name->s_name : "");
    object_obex_storeflags(view, sym("menu"), boxObject, OBJ_FLAG_REF);
    contexts = newContexts();
    t_atom_long counter = kFirstGivenNumber;
    long added = 0;
    // A snapshot: an enumeration may change the definition's list.
    const std::vector<t_jmenuitem *> items = *menu->m_items;
    for (size_t p = 0; p < items.size(); ++p) {
        if (!boxComponent || !patcherComponent)
            break;
        t_jmenuitem *item = items[p];
        if (isSeparatorItem(item)) {
            jpopupmenu_addseperator(popupMenu);
            continue;
        }
        t_jcommand *command = item->i_command;
        if (!command) {
            cpost("item without a command index %d\n", static_cast<int>(p));
            continue;
        }
        if (command->c_enummsg && *command->c_enummsg->s_name) {
            t_symbol *message = command->c_enummsg;
            if (command->c_flags & kViewAddsEntries) {
                if (item->i_id == 0)
                    zov::menus::renumberItem(item, counter++);
                if (item->i_id >= kItemNumberLimit) {
                    cpost("menu item number %lld of \"%s\" is past the entry ids: its entries are not added\n",
                          static_cast<long long>(item->i_id), command->c_name->s_name);
                    continue;
                }
                const t_ptr_int base = (static_cast<t_ptr_int>(item->i_id) << 16) | kEnumeratedBit;
                object_method(view, message, boxObject, reinterpret_cast<void *>(base), &popupMenu);
                continue;
            }
            Enumeration answer;
            answer.ask(view, message, boxObject);
            t_jpopupmenu *target = popupMenu;
            const bool ownSubmenu = (command->c_flags & JCOMMAND_FLAG_ENUMSUBMENU) != 0;
            if (ownSubmenu) {
                target = newStandardPopup();
                submenus.push_back(target);
                if (item->i_id == 0)
                    zov::menus::renumberItem(item, counter++);
            }
            added += addEnumeratedEntries(target, command, item->i_id, answer, false);
            if (ownSubmenu)
                jpopupmenu_addsubmenu(popupMenu, command->c_label ? command->c_label->s_name : "", target, 0);
            answer.release();
            storeContext(contexts, command, answer.context);
            continue;
        }
        static t_symbol *const getname = sym("getname");
        object_obex_chuck(view, getname);
        const long enabled = jcommand_getenable(command, view);
        long checked = 0;
        jmenuitem_getcheck(item, &checked);
        if (!boxComponent || !patcherComponent)
            break;
        t_symbol *label = nullptr;
        object_obex_lookupsym(view, getname, &label);
        if (!label)
            label = command->c_label;
        if (command->c_flags & JCOMMAND_FLAG_SECTIONHEADERS) {
            jpopupmenu_addheader(popupMenu, command->c_label ? command->c_label->s_name : "");
            continue;
        }
        if (item->i_id >= kItemNumberLimit || item->i_id < 0) {
            cpost("menu item number %lld of \"%s\" is past the entry ids: it is not added\n",
                  static_cast<long long>(item->i_id), command->c_name->s_name);
            continue;
        }
        jpopupmenu_additem(popupMenu, plainEntryId(item->i_id), label ? label->s_name : "", nullptr, checked ? 1 : 0,
                           enabled == 0 ? 1 : 0, nullptr);
        ++added;
    }
    if (added == 0) {
        jpopupmenu_destroy(popupMenu);
        popupMenu = nullptr;
    }
}

void PostCircularMenu::popup()
{
    if (popupMenu && boxComponent && patcherComponent) {
        double x = 0, y = 0, w = 0, h = 0;
        boxComponent->getBoundsCanvasRelative(x, y, w, h);
        int sx = 0, sy = 0;
        patcherComponent->canvasToScreen(x, y, sx, sy);
        const int chosen = jpopupmenu_popup(popupMenu, t_pt{static_cast<double>(sx), static_cast<double>(sy - 100)}, 0);
        jpopupmenu_setitemcallback(nullptr, nullptr);
        doItemCallback(nullptr, 0, 0, 0, 0, nullptr);
        if (chosen != 0 && boxComponent && patcherComponent)
            popupAction(menu, boxObject, popupMenu, chosen, contexts, view, true);
    } else {
        jpopupmenu_setitemcallback(nullptr, nullptr);
    }
    if (patcherComponent)
        object_obex_chuck(view, sym("menu"));
}

void PostCircularMenu::itemCallback(void *menuObject, const char *text, long id, long enabled, long ticked,
                                    long separator, void *itemComponent)
{
    if (menuObject)
        static_cast<PostCircularMenu *>(menuObject)->doItemCallback(text, id, enabled, ticked, separator, itemComponent);
}

void PostCircularMenu::doItemCallback(const char *text, long id, long enabled, long ticked, long separator,
                                      void *itemComponent)
{
    static t_symbol *const enumitemtrack = sym("enumitemtrack");
    const bool live = boxComponent && patcherComponent;
    if (!separator && id != 0 && text && *text) {
        if (!(id & kEnumeratedBit))
            return;
        t_jcommand *command = jcommand_fromid(itemNumberOfId(static_cast<int>(id)));
        if (!command || !live)
            return;
        trackedCommand = command;
        trackedItemId = id;
        object_method(view, enumitemtrack, command->c_name, boxObject, text,
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(positionOfId(static_cast<int>(id)))),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(enabled)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(ticked)), itemComponent);
        return;
    }
    if (!trackedCommand)
        return;
    t_jcommand *command = trackedCommand;
    trackedCommand = nullptr;
    trackedItemId = 0;
    if (live)
        object_method(view, enumitemtrack, command->c_name, boxObject, nullptr, nullptr, nullptr, nullptr,
                      itemComponent);
}

void PostCircularMenu::popupAction(t_jmenu *menu, t_object *box, t_jpopupmenu *popup, int result, hashtab *contexts,
                                   t_object *receiver, bool topLevel)
{
    const t_atom_long n = itemNumberOfId(result);
    if (!menu || !menu->m_items || !popup)
        return;
    const std::vector<t_jmenuitem *> items = *menu->m_items;
    for (t_jmenuitem *item : items) {
        if (isSeparatorItem(item) || !item->i_command || item->i_id != n)
            continue;
        t_jcommand *command = item->i_command;
        char *text = nullptr;
        if (topLevel && (command->c_flags & JCOMMAND_FLAG_ENUMSUBMENU))
            getSubmenuItemText(result, jpopupmenu_getjucemenu(popup), &text);
        else
            getItemText(result, jpopupmenu_getjucemenu(popup), &text);
        sendPopupResultMesssage(box, receiver, result, contexts, text, command);
        return;
    }
    cpost("no menu item found %d %d\n", static_cast<int>(n), static_cast<int>(positionOfId(result)));
}

bool PostCircularMenu::getItemText(int id, juce::PopupMenu *menu, char **text)
{
    if (!menu || !text)
        return false;
    for (juce::PopupMenu::MenuItemIterator it(*menu, false); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.itemID == id && !item.isSectionHeader && !item.isSeparator) {
            *text = copiedText(item.text);
            return *text != nullptr;
        }
    }
    return false;
}

bool PostCircularMenu::getSubmenuItemText(int id, juce::PopupMenu *menu, char **text)
{
    if (!menu)
        return false;
    for (juce::PopupMenu::MenuItemIterator it(*menu, false); it.next();)
        if (juce::PopupMenu *sub = it.getItem().subMenu.get(); sub && getItemText(id, sub, text))
            return true;
    return false;
}

void PostCircularMenu::sendPopupResultMesssage(t_object *box, t_object *receiver, int result, hashtab *contexts,
                                               char *text, _jcommand *command)
{
    t_atom a[4] = {};
    atom_setlong(a, positionOfId(result));
    atom_setsym(a + 1, sym(text ? text : ""));
    sysmem_freeptr(text);
    atom_setobj(a + 2, box);
    t_object *context = nullptr;
    if (contexts && command)
        hashtab_lookup(contexts, command->c_name, &context);
    atom_setobj(a + 3, context);
    if (!command)
        return;
    static t_symbol *const zovName = sym("zov");
    t_object *to = !command->c_target || command->c_target == zovName ? static_cast<t_object *>(zovName->s_thing)
                                                                      : receiver;
    if (to)
        object_method_typed(to, command->c_name, 4, a, nullptr);
}

void PostCircularMenu::showInletMenu(BoxComponent *box, t_object *view, int, int)
{
    if (!box || !view)
        return;
    juce::Component::SafePointer<BoxComponent> watch(box);
    t_object *boxObject = box->box;
    t_jmenu *definition = jmenu_lookup(sym("boxinletmenu"));
    if (!definition || !definition->m_items)
        return;
    hashtab *contexts = newContexts();
    t_jpopupmenu *popup = newStandardPopup();
    t_atom_long number = kFirstInletMenuNumber;
    const std::vector<t_jmenuitem *> items = *definition->m_items;
    for (t_jmenuitem *item : items) {
        if (!watch)
            break;
        if (isSeparatorItem(item) || !item->i_command)
            continue;
        t_jcommand *command = item->i_command;
        Enumeration answer;
        if (command->c_enummsg && *command->c_enummsg->s_name)
            answer.ask(view, command->c_enummsg, boxObject);
        if (watch)
            addEnumeratedEntries(popup, command, number, answer, true);
        answer.release();
        zov::menus::renumberItem(item, number);
        storeContext(contexts, command, answer.context);
        ++number;
    }
    if (watch) {
        const int chosen = jpopupmenu_popup_abovebox(popup, boxObject, view, 0, 0);
        if (chosen != 0 && watch)
            popupAction(definition, boxObject, popup, chosen, contexts, view, false);
    }
    if (contexts)
        object_free(contexts);
    jpopupmenu_destroy(popup);
}

} // namespace zov::view
