/* Commands: the record, its shortcut, its reference lists, its attributes and the tables that
   find it by name and by menu item id.

   The class is "command" (jcommand_*, jmenu_command_setid), with the shortcut parser
   zov::app::parseShortcut. A command entry's members are gathered in one walk over its order
   list and read by the same rules as the look-ups (valuesSymbol, valuesText in
   interfaceinternal.h); the loader's own file is walked without list locks (buildInterface,
   commandFromDictionary with privateEntry), the exported calls keep them. Shortcut keys are the
   last UTF-8 code point of the text (a malformed ending counts as its last byte); a
   function-key number past 32,767 is no shortcut. A command entry without "message" is skipped
   with a system-log line. */
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/interfaceinternal.h"
#include "app/interfacetranslation.h"
#include "data/dictionaryinternals.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/pointerset.h"
#include "object/registration.h"

namespace zov::app {

namespace {

using zov::sym;

t_class *g_commandClass = nullptr;

/* The tables: main thread only, like loading (menus made on the fly add commands there too).
   Every command ever made stays listed in g_commands, so a replaced duplicate is still owned.
   A menu bar frees its commands one by one, so each table finds a command's own entries
   without walking the others'. */
t_hashtab *g_nameToCommand = nullptr; /* s_jmenu_sym2cmd: does not own the commands */
std::unordered_map<t_atom_long, t_jcommand *> g_idToCommand; /* s_jmenu_id2cmd */
/* g_idToCommand turned round. Ordered by command, then id: a command can own hundreds of ids
   (every row of the window list), and one id is forgotten at a time. */
std::set<std::pair<t_jcommand *, t_atom_long>> g_idsOfCommand;
/* Never destroyed: the commands stay reachable through it after static destruction at exit. */
zov::PointerSet &g_commands = *new zov::PointerSet;

/* The type ("name", "number", "index") of each command attribute made from "attributes",
   keyed by command and attribute name. A command alone finds the range of its own. */
using AttributeKey = std::pair<t_jcommand *, t_symbol *>;
struct ByCommandThenName {
    using is_transparent = void;
    bool operator()(const AttributeKey &a, const AttributeKey &b) const
    {
        if (a.first != b.first)
            return std::less<t_jcommand *>()(a.first, b.first);
        return std::less<t_symbol *>()(a.second, b.second);
    }
    bool operator()(const AttributeKey &a, t_jcommand *b) const { return std::less<t_jcommand *>()(a.first, b); }
    bool operator()(t_jcommand *a, const AttributeKey &b) const { return std::less<t_jcommand *>()(a, b.first); }
};
std::map<AttributeKey, t_symbol *, ByCommandThenName> g_attributeTypes;

std::atomic<CommandItemChecker> g_checker{nullptr};

/* The code point that ends the text; a malformed ending counts as its last byte. */
t_atom_long lastCodePoint(std::string_view text)
{
    if (text.empty())
        return 0;
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    auto lead = static_cast<unsigned char>(text[start]);
    std::size_t length = text.size() - start;
    std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (expected != length || expected == 0)
        return static_cast<unsigned char>(text.back());
    if (expected == 1)
        return lead;
    t_atom_long code = lead & (0x7F >> expected);
    for (std::size_t i = start + 1; i < text.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

/* The decimal digits at the start of text; -1 when there are none, SHRT_MAX + 1 past range. */
long leadingNumber(std::string_view text)
{
    long value = -1;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value < 0 ? 0 : value;
        if (value <= SHRT_MAX)
            value = value * 10 + (c - '0');
    }
    return value > SHRT_MAX ? SHRT_MAX + 1L : value;
}

t_zov_err attributeFilter(t_jcommand *x, t_object *attr, long argc, t_atom *argv)
{
    t_symbol *name = attr_getname(reinterpret_cast<t_attr *>(attr));
    auto found = g_attributeTypes.find({x, name});
    CommandItemChecker checker = g_checker.load(std::memory_order_acquire);
    if (found == g_attributeTypes.end() || !checker || !x->c_references)
        return ZOV_ERR_NONE;
    t_symbol *type = found->second;
    zov::OwnedAtoms old;
    object_attr_getvalueof(x, name, &old.count, &old.atoms);
    t_atom_long menus = linklist_getsize(x->c_references);
    for (t_atom_long i = 0; i < menus; ++i) {
        auto *menu = static_cast<t_object *>(linklist_getindex(x->c_references, i));
        if (old.count > 0)
            checker(menu, x, type, old.atoms, 0);
        if (argc > 0 && argv)
            checker(menu, x, type, argv, 1);
    }
    return ZOV_ERR_NONE;
}

/* An attribute of the command for each "attributes" entry, an atom that starts as 0. */
void addCommandAttributes(t_jcommand *x, long count, t_atom *entries)
{
    static t_symbol *const kinds[] = {sym("name"), sym("number"), sym("index")};
    for (long i = 0; i < count && entries; ++i) {
        t_dictionary *entry = dictionaryIn(entries[i]);
        t_symbol *name = entry ? entrySymbol(entry, sym("name")) : nullptr;
        if (!name || !*name->s_name)
            continue;
        t_object *attr = attribute_new(name->s_name, sym("atom"), 771, nullptr, nullptr);
        if (!attr)
            continue;
        if (object_addattr(&x->c_ob, attr) != ZOV_ERR_NONE) {
            object_free(attr);
            continue;
        }
        t_atom zero;
        atom_setlong(&zero, 0);
        object_attr_setvalueof(x, name, 1, &zero);
        t_symbol *type = entrySymbol(entry, sym("type"));
        for (t_symbol *kind : kinds)
            if (type == kind) {
                g_attributeTypes[{x, name}] = kind;
                attr_addfilterset_proc(attr, zov::asMethod(&attributeFilter));
            }
    }
}

t_linklist *referenceList()
{
    t_linklist *list = linklist_new();
    if (list)
        linklist_flags(list, OBJ_FLAG_REF);
    return list;
}

void commandFree(t_jcommand *x)
{
    auto [firstType, endTypes] = g_attributeTypes.equal_range(x);
    g_attributeTypes.erase(firstType, endTypes);
    t_object *listed = nullptr;
    if (g_nameToCommand && x->c_name && hashtab_lookup(g_nameToCommand, x->c_name, &listed) == ZOV_ERR_NONE &&
        listed == &x->c_ob)
        hashtab_chuckkey(g_nameToCommand, x->c_name);
    auto firstId = g_idsOfCommand.lower_bound({x, std::numeric_limits<t_atom_long>::min()});
    auto endIds = firstId;
    for (; endIds != g_idsOfCommand.end() && endIds->first == x; ++endIds)
        g_idToCommand.erase(endIds->second);
    g_idsOfCommand.erase(firstId, endIds);
    g_commands.erase(x, zov::PointerSet::hashOf(x));
    for (t_linklist *list : {x->c_references, x->c_masterrefs, x->c_pathwatchers})
        if (list)
            object_free(list);
}

t_symbol *orEmpty(t_symbol *s)
{
    static t_symbol *const empty = gensym("");
    return s ? s : empty;
}

/* The keys a command entry is read by, interned once. */
struct CommandKeys {
    t_symbol *message = gensym("message");
    t_symbol *navkey = gensym("navkey");
    t_symbol *attributes = gensym("attributes");
    t_symbol *target = gensym("target");
    t_symbol *enumtarget = gensym("enumtarget");
    t_symbol *enummsg = gensym("enummsg");
    t_symbol *invmsg = gensym("invmsg");
    t_symbol *icon = gensym("icon");
    t_symbol *downicon = gensym("downicon");
    t_symbol *caption = gensym("caption");
    t_symbol *downcaption = gensym("downcaption");
    t_symbol *cluename = gensym("cluename");
    t_symbol *color = gensym("color");
    VariantKey label{"label"};
    VariantKey invlabel{"invlabel"};
    VariantKey shortcut{"shortcut"};
    VariantKey flags{"flags"};
};

/* The members of one command entry, found in one walk over its entries: a command has a
   handful of the keys it may have, and the walk costs less than a look-up for each key. The
   reads follow the file's rules (interfaceinternal.h): a key, else its "_mac" variant. */
class CommandEntry {
public:
    /* The members are gathered into one list per thread, reused: a file has a thousand
       commands, and their reads never nest. */
    CommandEntry(t_dictionary *d, bool privateEntry) : d_(d), entries_(gathered())
    {
        entries_.clear();
        if (privateEntry)
            zov::data::gatherEntriesOfPrivate(d, entries_);
        else
            zov::data::gatherEntries(d, entries_);
    }
    CommandEntry(const CommandEntry &) = delete;
    CommandEntry &operator=(const CommandEntry &) = delete;

    t_symbol *symbol(t_symbol *key) const
    {
        long argc = 0;
        t_atom *argv = nullptr;
        return values(key, &argc, &argv) ? valuesSymbol(argc, argv) : nullptr;
    }
    const char *text(t_symbol *key) const
    {
        long argc = 0;
        t_atom *argv = nullptr;
        return values(key, &argc, &argv) ? valuesText(argc, argv) : nullptr;
    }
    std::vector<t_atom> atoms(t_symbol *key) const
    {
        long argc = 0;
        t_atom *argv = nullptr;
        if (!values(key, &argc, &argv) || !argv || argc < 1)
            return {};
        return std::vector<t_atom>(argv, argv + argc);
    }
    t_symbol *platformSymbol(const VariantKey &key) const
    {
        if (t_symbol *s = symbol(key.key))
            return s;
        if (t_symbol *s = symbol(key.mac))
            return s;
        return orEmpty(nullptr);
    }
    const char *platformText(const VariantKey &key) const
    {
        if (const char *t = text(key.key))
            return t;
        if (const char *t = text(key.mac))
            return t;
        return "";
    }
    /* An integer is taken as it is; any other value is read through the dictionary as
       before, which makes a string value a symbol there. */
    t_atom_long platformLong(const VariantKey &key) const
    {
        t_atom_long value = 0;
        t_dictionary_entry *e = find(key.key);
        t_symbol *found = e ? key.key : (e = find(key.mac)) ? key.mac : nullptr;
        if (e && e->value.a_type == ATOM_LONG)
            value = e->value.a_w.w_long;
        else if (found)
            dictionary_getlong(d_, found, &value);
        return value;
    }

private:
    t_dictionary_entry *find(t_symbol *key) const
    {
        for (void *e : entries_)
            if (static_cast<t_dictionary_entry *>(e)->key == key)
                return static_cast<t_dictionary_entry *>(e);
        return nullptr;
    }
    bool values(t_symbol *key, long *argc, t_atom **argv) const
    {
        t_dictionary_entry *e = find(key);
        if (!e)
            return false;
        dictionary_entry_getvalues_ext(e, 0, argc, argv);
        return true;
    }

    static std::vector<void *> &gathered()
    {
        thread_local std::vector<void *> entries;
        return entries;
    }

    t_dictionary *d_;
    std::vector<void *> &entries_;
};

} // namespace

void makeCommandClass()
{
    if (g_commandClass)
        return;
    t_class *c = class_new("command", nullptr, zov::asMethod(&commandFree), sizeof(t_jcommand), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_jcommand, c_obex));
    class_register(sym("nobox"), c);
    g_commandClass = c;
    g_nameToCommand = hashtab_new(0);
    if (g_nameToCommand)
        hashtab_flags(g_nameToCommand, OBJ_FLAG_REF);
}

std::vector<t_symbol *> commandNames()
{
    std::vector<t_symbol *> names;
    long count = 0;
    t_symbol **keys = nullptr;
    if (!g_nameToCommand || hashtab_getkeys(g_nameToCommand, &count, &keys) != ZOV_ERR_NONE || !keys)
        return names;
    names.assign(keys, keys + count);
    sysmem_freeptr(keys);
    return names;
}

t_jshortcut parseShortcut(const char *text)
{
    t_jshortcut s{};
    std::string_view t = text ? text : "";
    auto has = [&t](const char *word) { return t.find(word) != std::string_view::npos; };
    short modifiers = 0;
    if (has("shift"))
        modifiers |= JSHORTCUT_SHIFT;
    if (has("alt") || has("opt"))
        modifiers |= JSHORTCUT_OPTION;
    if (has("ctrl"))
        modifiers |= JSHORTCUT_CONTROL;
    std::size_t f = t.find('F');
    if (f != std::string_view::npos && f + 1 < t.size()) {
        long number = leadingNumber(t.substr(f + 1));
        if (number > 0 && number <= SHRT_MAX) {
            s.kind = JSHORTCUT_FUNCTIONKEY;
            s.key = 16;
            s.fkey = static_cast<short>(number);
            s.modifiers = modifiers;
        }
        return s;
    }
    s.kind = JSHORTCUT_CHARACTER;
    s.modifiers = modifiers;
    if (has("del")) {
        s.key = 9;
        s.glyph = 23;
    } else {
        s.key = lastCodePoint(t);
    }
    return s;
}

void setCommandItemChecker(CommandItemChecker checker) { g_checker.store(checker, std::memory_order_release); }

void unbindCommandId(t_atom_long id)
{
    auto found = g_idToCommand.find(id);
    if (found == g_idToCommand.end())
        return;
    g_idsOfCommand.erase({found->second, id});
    g_idToCommand.erase(found);
}

void bindCommandId(t_atom_long id, t_jcommand *command)
{
    if (!command)
        return;
    unbindCommandId(id);
    g_idToCommand[id] = command;
    g_idsOfCommand.emplace(command, id);
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target, t_symbol *enumtarget, t_symbol *enummsg,
                         t_symbol *invmsg, t_symbol *invlabel, t_symbol *shortcut, t_atom_long flags, char navkey,
                         t_symbol *icon, t_symbol *downicon, t_symbol *caption, t_symbol *downcaption,
                         t_symbol *cluename, t_symbol *color, long attrcount, t_atom *attrs)
{
    makeCommandClass();
    if (!g_commandClass || !name)
        return nullptr;
    auto *x = static_cast<t_jcommand *>(object_alloc(g_commandClass));
    if (!x)
        return nullptr;
    x->c_name = name;
    x->c_label = orEmpty(label);
    static t_symbol *const application = sym("zov");
    x->c_target = target ? target : application;
    x->c_invmsg = orEmpty(invmsg);
    x->c_invlabel = orEmpty(invlabel);
    x->c_enummsg = orEmpty(enummsg);
    x->c_enumtarget = enumtarget;
    x->c_icon = icon;
    x->c_downicon = downicon;
    x->c_downcaption = downcaption;
    x->c_caption = caption;
    x->c_cluename = orEmpty(cluename);
    x->c_color = orEmpty(color);
    x->c_flags = flags;
    x->c_shortcut = t_jshortcut{};
    if (shortcut && *shortcut->s_name)
        x->c_shortcut = parseShortcut(shortcut->s_name);
    x->c_state = (flags & JCOMMAND_FLAG_CHECKED) ? 1 : 0;
    x->c_navkey = navkey;
    x->c_id = 0;
    bool enumerates = *x->c_enummsg->s_name != '\0';
    x->c_references = enumerates ? nullptr : referenceList();
    x->c_masterrefs = enumerates ? referenceList() : nullptr;
    x->c_pathwatchers = nullptr;
    addCommandAttributes(x, attrcount, attrs);
    g_commands.insert(x, zov::PointerSet::hashOf(x));
    t_object *old = nullptr;
    if (hashtab_lookup(g_nameToCommand, name, &old) == ZOV_ERR_NONE && old)
        cpost("jcommand_new: duplicate command for %s\n", name->s_name);
    hashtab_store(g_nameToCommand, name, &x->c_ob);
    return x;
}

} // extern "C"

namespace zov::app {

t_jcommand *commandFromDictionary(t_dictionary *d, bool privateEntry)
{
    static const CommandKeys k;
    const CommandEntry e(d, privateEntry);
    t_symbol *name = e.symbol(k.message);
    if (!name) {
        cpost("jcommand: an entry without \"message\" was skipped\n");
        return nullptr;
    }
    const char *navkey = e.text(k.navkey);
    std::vector<t_atom> attributes = e.atoms(k.attributes);
    t_jcommand *x = jcommand_new(name, translated(e.platformSymbol(k.label)), e.symbol(k.target),
                                 e.symbol(k.enumtarget), e.symbol(k.enummsg), e.symbol(k.invmsg),
                                 translated(e.platformSymbol(k.invlabel)), nullptr, e.platformLong(k.flags),
                                 navkey ? navkey[0] : 0, e.symbol(k.icon), e.symbol(k.downicon),
                                 translated(e.symbol(k.caption)), translated(e.symbol(k.downcaption)),
                                 e.symbol(k.cluename), e.symbol(k.color), static_cast<long>(attributes.size()),
                                 attributes.data());
    /* The shortcut is only parsed: its text is read as it is, not made a symbol. */
    const char *shortcut = e.platformText(k.shortcut);
    if (x && *shortcut)
        x->c_shortcut = parseShortcut(shortcut);
    return x;
}

} // namespace zov::app

extern "C" {

t_jcommand *jcommand_fromdictionary(t_dictionary *d) { return commandFromDictionary(d, false); }

t_jcommand *jcommand_lookup(t_symbol *name)
{
    t_object *found = nullptr;
    if (!g_nameToCommand || !name || hashtab_lookup(g_nameToCommand, name, &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_jcommand *>(found);
}

t_jcommand *jcommand_fromid(t_atom_long id)
{
    auto found = g_idToCommand.find(id);
    return found == g_idToCommand.end() ? nullptr : found->second;
}

void jmenu_command_setid(t_symbol *name, t_atom_long id)
{
    t_jcommand *x = jcommand_lookup(name);
    if (!x || g_idToCommand.count(id))
        return;
    x->c_id = id;
    g_idToCommand[id] = x;
    g_idsOfCommand.emplace(x, id);
}

void jcommand_setshortcut(t_jcommand *x, t_symbol *text)
{
    if (!x)
        return;
    x->c_shortcut = text && *text->s_name ? parseShortcut(text->s_name) : t_jshortcut{};
}

void jcommand_addreference(t_jcommand *x, t_object *menu)
{
    if (x && menu && x->c_references && linklist_objptr2index(x->c_references, menu) < 0)
        linklist_append(x->c_references, menu);
}

void jcommand_deletereference(t_jcommand *x, t_object *menu)
{
    if (x && menu && x->c_references)
        linklist_chuckobject(x->c_references, menu);
}

void jcommand_addmasterreference(t_jcommand *x, t_object *menu)
{
    if (x && menu && x->c_masterrefs && linklist_objptr2index(x->c_masterrefs, menu) < 0)
        linklist_append(x->c_masterrefs, menu);
}

} // extern "C"
