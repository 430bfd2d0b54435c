/* The owner classes' shared pieces. */

#include "browser/ownerkit.h"

#include "docs/markup/text/markuptext.h"

#include <cstring>

#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "object/translationlookup.h"

namespace zov::browser {

namespace {

// The default that newOwnerClass installs: it reports success with a null component, meaning there
// is no preview.
long createPreviewComponent(t_object *, t_object *, void **component)
{
    if (component)
        *component = nullptr;
    return 0;
}

t_dictionary *tab(t_symbol *label)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("label"), label);
    return d;
}

} // namespace

// The label and description are looked up as translations; omnistring and prefix are taken
// literally, so they do not change with the language.
void setCommonDefaults(t_categoryowner_common *x, const OwnerDefaults &d)
{
    x->rowheight = d.rowheight;
    x->detailsheight = d.detailsheight;
    x->label = gensym_tr(d.label);
    x->description = gensym_tr(d.description);
    x->omnistring = gensym(d.omnistring);
    x->prefix = gensym(d.prefix);
}

// size must be that of a struct that begins with t_categoryowner_common, because the common
// offsets are applied from the start of the object. kind and multiselect lie in the owner's own
// part, so the caller passes their offsets, which must lead to a symbol and a char. The class is
// returned unregistered, leaving the caller free to add methods first.
t_class *newOwnerClass(const char *name, method free, long size, long kindOffset, long multiselectOffset)
{
    t_class *c = class_new(name, nullptr, free, size, nullptr, ATOM_NOTCALLABLE, 0);
    t_symbol *longType = gensym("long");
    t_symbol *symbolType = gensym("symbol");
    const struct {
        const char *name;
        t_symbol *type;
        long offset;
    } attributes[] = {
        {"rowheight", longType, offsetof(t_categoryowner_common, rowheight)},
        {"detailsheight", longType, offsetof(t_categoryowner_common, detailsheight)},
        {"label", symbolType, offsetof(t_categoryowner_common, label)},
        {"description", symbolType, offsetof(t_categoryowner_common, description)},
        {"omnistring", symbolType, offsetof(t_categoryowner_common, omnistring)},
        {"prefix", symbolType, offsetof(t_categoryowner_common, prefix)},
        {"kind", symbolType, kindOffset},
        {"multiselect", gensym("char"), multiselectOffset},
    };
    for (const auto &a : attributes)
        class_addattr(c, attr_offset_new(a.name, a.type, 0, nullptr, nullptr, a.offset));
    addOwnerMethod(c, zov::asMethod(&createPreviewComponent), "createpreviewcomponent");
    return c;
}

void addOwnerMethod(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

// Tab 0 is "All" and is the default, so n names make n + 1 tabs and names[i] sits at tab i + 1.
// With quoted set, only the label is quoted; names itself is not changed.
t_dictionary *tabDictionary(const std::vector<t_symbol *> &names, bool quoted)
{
    std::vector<t_atom> tabs(names.size() + 1);
    atom_setobj(&tabs[0], tab(gensym(str_tr("All"))));
    for (size_t i = 0; i < names.size(); ++i)
        atom_setobj(&tabs[i + 1], tab(quoted ? gensym(quotestring(names[i]->s_name)) : names[i]));
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, gensym("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    return d;
}

// Undoes the shift made by tabDictionary: with two names, tab 2 gives names[1]. Tab 0 and numbers
// out of range give an empty dictionary, which extraCategory reads as no category. The names must
// be in the same order as when the tabs were made.
t_dictionary *categoryDictionary(const std::vector<t_symbol *> &names, long tab)
{
    t_dictionary *d = dictionary_new();
    if (tab > 0 && static_cast<size_t>(tab) <= names.size())
        dictionary_appendsym(d, gensym("category"), names[static_cast<size_t>(tab - 1)]);
    return d;
}

// A missing and an empty category both come back as null, the value for which folderCondition adds
// no restriction.
t_symbol *extraCategory(t_dictionary *extra)
{
    t_symbol *category = nullptr;
    if (!extra || dictionary_getsym(extra, gensym("category"), &category) != ZOV_ERR_NONE || !category ||
        !category->s_name[0])
        return nullptr;
    return category;
}

std::string rowFilename(t_dictionary *row)
{
    t_symbol *name = nullptr;
    if (row && dictionary_getsym(row, gensym("filename"), &name) == ZOV_ERR_NONE && name)
        return name->s_name;
    return {};
}

// Null stands for a missing row, missing metadata or missing description alike, so callers need
// only one test.
const char *rowDescription(t_dictionary *row)
{
    t_object *metadata = nullptr;
    const char *description = nullptr;
    if (!row || dictionary_getdictionary(row, gensym("metadata"), &metadata) != ZOV_ERR_NONE || !metadata)
        return nullptr;
    if (dictionary_getstring(reinterpret_cast<t_dictionary *>(metadata), gensym("description"), &description) !=
        ZOV_ERR_NONE)
        return nullptr;
    return description;
}

// The escaper hands over an allocated buffer, so its text is copied before the buffer is freed.
std::string markupEscaped(const char *text)
{
    char *e = nullptr;
    markup_escapedtext_util(text, &e);
    std::string out = e ? e : "";
    sysmem_freeptr(e);
    return out;
}

// "drum.loop.wav" gives "drum.loop" and "readme" stays whole, but ".hidden" gives an empty text.
// Expects a bare file name: in a path, a dot in a folder name could be the last one.
std::string beforeLastDot(const char *text)
{
    const char *dot = std::strrchr(text, '.');
    return dot ? std::string(text, static_cast<size_t>(dot - text)) : std::string(text);
}

std::string beforeFirst(const char *text, const char *marker)
{
    const char *at = std::strstr(text, marker);
    return at ? std::string(text, static_cast<size_t>(at - text)) : std::string(text);
}

// The text starts with AND, so it must follow an existing condition. The parentheses are needed
// because AND binds tighter than OR: without them the second LIKE would let in rows that fail the
// earlier conditions.
std::string folderCondition(t_symbol *category)
{
    if (!category)
        return {};
    const std::string pattern = likeLiteral(category->s_name);
    const std::string escape = likeEscapeClause(category->s_name);
    return "AND (_path LIKE '" + pattern + "%'" + escape + " OR _path LIKE '%" + pattern + "%'" + escape + ")";
}

// *out points into slot, not to a copy, so it holds only until slot is assigned again or
// destroyed. The pointer is taken after the move, which may replace the slot's buffer.
long handOut(std::string &slot, std::string text, char **out)
{
    slot = std::move(text);
    if (out)
        *out = slot.data();
    return 0;
}

// The display name lives in texts, so the next call with the same texts overwrites it. A row
// without a first field gets an empty name, and metadata receives a new, empty dictionary.
long filterByName(OwnerTexts *texts, long fieldcount, char **fields, char **display, t_dictionary **metadata,
                  t_symbol **kind, t_symbol *kindValue)
{
    handOut(texts->display, beforeLastDot(fieldcount > 0 && fields && fields[0] ? fields[0] : ""), display);
    if (kind)
        *kind = kindValue;
    if (metadata)
        *metadata = dictionary_new();
    return 0;
}

void publishTabs(std::vector<t_symbol *> &tabs, t_symbol ***tabnames, t_atom_long *tabcount, char *basedone)
{
    // Sorted in place before the pointer is given out. The receiver gets the vector's own storage,
    // so tabs must outlive that use and must not grow meanwhile.
    symbolarray_sort(static_cast<long>(tabs.size()), tabs.data());
    *tabnames = tabs.data();
    *tabcount = static_cast<t_atom_long>(tabs.size());
    *basedone = 1;
}

} // namespace zov::browser
