/*
 * Keeps the program's colour palettes: reads them from patcher files, holds them in one list and
 * finds them by attribute name. `colorpalette_initclass` registers the class, reads the package
 * folders for "palettes" and then lets `colorpalette_makefallback` add a built-in palette if the
 * default lookup finds none. File palettes and the fallback take the same path, `newPalette` to
 * allocate and `keepPalette` to enter them in `g_list` and `g_byName`. Lookups hand out the kept
 * objects themselves, which stay valid until `forgetColourPalettes`.
 */
#include "toolkit/boxes/colorpalette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"

namespace {

t_class *g_palette = nullptr;
/* Main thread only: read at start-up, then only read. The palettes stay for the whole run, so
   the list is never destroyed (not even at exit, where it would drop them unfreed). */
std::vector<t_colorpalette *> &g_list = *new std::vector<t_colorpalette *>();
std::map<t_symbol *, t_colorpalette *> &g_byName = *new std::map<t_symbol *, t_colorpalette *>();

constexpr t_jrgba kWhite{1, 1, 1, 1};

/* A channel from a file: not a number, or infinite, is 0; then 0 to 1. */
double channel(const t_atom *a, double otherwise)
{
    if (atom_gettype(a) != ATOM_LONG && atom_gettype(a) != ATOM_FLOAT)
        return otherwise;
    const double v = atom_getfloat(a);
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// Starts from opaque white and overwrites only the channels given. A `bgcolor` of 0.5 2 -1 yields
// red 0.5, green clamped to 1, blue clamped to 0, and alpha still 1 because there is no fourth
// value. An atom that is not a number also leaves its channel at 1, and values after the fourth
// are ignored.
t_jrgba colourOf(t_dictionary *box)
{
    t_jrgba c = kWhite;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(box, gensym("bgcolor"), &argc, &argv) != ZOV_ERR_NONE || !argv)
        return c;
    double *channels[4] = {&c.red, &c.green, &c.blue, &c.alpha};
    for (long i = 0; i < std::min(argc, 4L); ++i)
        *channels[i] = channel(argv + i, *channels[i]);
    return c;
}

// Text is read up to the first character that is not part of a decimal number: "12abc" gives 12
// and "yes" gives 0.
t_atom_long numberOf(const t_atom &a)
{
    if (atom_gettype(&a) == ATOM_SYMBOL)
        return std::strtoll(atom_getsym(&a)->s_name, nullptr, 10);
    return atom_getlong(&a);
}

void sortList()
{
    // Stable, so palettes with equal labels stay in the order they were added. The comparison is
    // by bytes, which puts "Zebra" before "apple". It reads each label's characters, so `p_label`
    // must never be null in the list.
    std::stable_sort(g_list.begin(), g_list.end(), [](const t_colorpalette *a, const t_colorpalette *b) {
        return std::strcmp(a->p_label->s_name, b->p_label->s_name) < 0;
    });
}

void keepPalette(t_colorpalette *p)
{
    g_list.push_back(p);
    // A later palette with the same attribute name takes over the key, and the same goes for
    // "default" below. The earlier one stays in `g_list`, so it can still be reached by index.
    if (p->p_attrname && *p->p_attrname->s_name)
        g_byName[p->p_attrname] = p;
    if (p->p_default)
        g_byName[gensym("default")] = p;
    // Sorting after each insertion means that an index taken earlier may stand for a different
    // palette once another is added.
    sortList();
}

t_colorpalette *newPalette(std::vector<t_jrgba> colours)
{
    // Lets a palette be read before the class has been set up. That first call also loads the
    // package folders and the fallback, so other palettes may enter the list before this one.
    colorpalette_initclass();
    auto *p = static_cast<t_colorpalette *>(object_alloc(g_palette));
    if (!p)
        return nullptr;
    p->p_attrname = gensym("");
    p->p_label = gensym("");
    p->p_filename = gensym("");
    p->p_numcolors = 0;
    p->p_colors = nullptr;
    if (!colours.empty()) {
        p->p_colors = reinterpret_cast<t_jrgba *>(sysmem_newptr(static_cast<long>(colours.size() * sizeof(t_jrgba))));
        if (p->p_colors) {
            std::copy(colours.begin(), colours.end(), p->p_colors);
            // The count is set only once the copy exists. If the allocation fails, the palette has
            // zero colours and `palette_getnthcolor` never touches the null array.
            p->p_numcolors = static_cast<t_atom_long>(colours.size());
        }
    }
    return p;
}

void palette_free(t_colorpalette *p)
{
    if (p->p_colors)
        sysmem_freeptr(p->p_colors);
    p->p_colors = nullptr;
}

void palette_numcolors(t_colorpalette *p, long *out)
{
    if (out)
        *out = static_cast<long>(p->p_numcolors);
}

void palette_getnthcolor(t_colorpalette *p, long index, t_jrgba *out)
{
    // An index out of range gives white, not an error: with 30 colours, 0 to 29 are valid, while
    // -1 and 30 both give white.
    if (out)
        *out = index >= 0 && index < p->p_numcolors ? p->p_colors[index] : kWhite;
}

t_dictionary *asDictionary(void *o)
{
    auto *ob = static_cast<t_object *>(o);
    return ob && object_classname(ob) == gensym("dictionary") ? reinterpret_cast<t_dictionary *>(ob) : nullptr;
}

/* The "box" dictionary of an element of "boxes", or null. */
t_dictionary *boxOf(const t_atom *element)
{
    t_dictionary *entry = atom_gettype(element) == ATOM_OBJECT ? asDictionary(atom_getobj(element)) : nullptr;
    t_object *box = nullptr;
    if (!entry || dictionary_getdictionary(entry, gensym("box"), &box) != ZOV_ERR_NONE)
        return nullptr;
    return asDictionary(box);
}

/* Reads the named boxes and the colour boxes of a palette patcher, in file order. */
void readBoxes(t_dictionary *file, std::vector<t_jrgba> &colours, t_symbol *&attrname, t_symbol *&label,
               t_atom_long &user, t_atom_long &isDefault)
{
    t_object *patcher = nullptr;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getdictionary(file, gensym("patcher"), &patcher) != ZOV_ERR_NONE || !asDictionary(patcher) ||
        dictionary_getatoms(asDictionary(patcher), gensym("boxes"), &argc, &argv) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < argc; ++i) {
        t_dictionary *box = boxOf(argv + i);
        if (!box)
            continue;
        // A box with a `bgcolor` counts as a colour whatever else it holds, and its `varname` is
        // not looked at. The order of such boxes in the file becomes the colour index.
        if (dictionary_hasentry(box, gensym("bgcolor"))) {
            colours.push_back(colourOf(box));
            continue;
        }
        t_symbol *varname = nullptr;
        if (dictionary_getsym(box, gensym("varname"), &varname) != ZOV_ERR_NONE || !varname)
            continue;
        t_atom text{};
        const bool hasText = dictionary_getatom(box, gensym("text"), &text) == ZOV_ERR_NONE;
        t_symbol *word = hasText && atom_gettype(&text) == ATOM_SYMBOL ? atom_getsym(&text) : nullptr;
        // `word` is null when the text is absent or not a symbol; a label then gets a unique
        // symbol, while the two numbers become 0 only when the text is absent. If a `varname`
        // occurs twice, the later box wins.
        if (varname == gensym("attrname"))
            attrname = word ? word : gensym("");
        else if (varname == gensym("label"))
            label = word ? word : symbol_unique();
        else if (varname == gensym("user"))
            user = hasText ? numberOf(text) : 0;
        else if (varname == gensym("default"))
            isDefault = hasText ? numberOf(text) : 0;
    }
}

/* "Standard": 30 opaque colours, 6 a row. */
const unsigned char kStandard[30][3] = {
    {179, 106, 226}, {236, 93, 87}, {243, 144, 25}, {245, 211, 40}, {112, 191, 65}, {81, 167, 249},
    {119, 65, 155},  {200, 37, 6},  {222, 106, 16}, {220, 189, 35}, {0, 136, 43},   {3, 101, 192},
    {95, 50, 124},   {134, 16, 1},  {189, 91, 12},  {195, 151, 26}, {11, 93, 24},   {22, 79, 134},
    {59, 31, 78},    {87, 7, 6},    {146, 70, 7},   {163, 117, 18}, {5, 65, 9},     {0, 20, 82},
    {255, 255, 255}, {220, 222, 224}, {166, 170, 169}, {83, 88, 95}, {61, 65, 71},  {0, 0, 0},
};

} // namespace

namespace zov::toolkitboxes {

// Returns null if the file cannot be read or the palette cannot be allocated. Otherwise the
// palette is already in the list, which keeps ownership, so the caller must not free the result. A
// readable file without colour boxes still gives a palette, with zero colours.
t_colorpalette *readColourPalette(const char *name, short path)
{
    t_dictionary *file = nullptr;
    if (!name || dictionary_read(name, path, &file) != ZOV_ERR_NONE || !file)
        return nullptr;
    std::vector<t_jrgba> colours;
    t_symbol *attrname = gensym(""), *label = nullptr;
    t_atom_long user = 0, isDefault = 0;
    readBoxes(file, colours, attrname, label, user, isDefault);
    object_free(file);
    t_colorpalette *p = newPalette(std::move(colours));
    if (!p)
        return nullptr;
    p->p_attrname = attrname;
    // A file without a label box gets a unique symbol, which gives `sortList` the non-null label
    // it needs.
    p->p_label = label ? label : symbol_unique();
    p->p_user = user;
    p->p_default = isDefault;
    p->p_filename = gensym(name);
    keepPalette(p);
    return p;
}

void readColourPalettes(short folder)
{
    t_folderstate *state = path_openfolder(folder);
    if (!state)
        return;
    char name[MAX_PATH_CHARS];
    uint32_t type = 0;
    // The names are copied out because `name` is reused for each file, and the palettes are read
    // only after the folder is closed.
    std::vector<std::string> files;
    while (path_foldernextfile(state, &type, name, 0))
        if (std::strstr(name, ".zovpat"))
            files.emplace_back(name);
    path_closefolder(state);
    for (const std::string &f : files)
        readColourPalette(f.c_str(), folder);
}

t_colorpalette *colourPaletteAt(long index)
{
    return index >= 0 && static_cast<std::size_t>(index) < g_list.size() ? g_list[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// Each palette is freed once, through the list. `g_byName` holds the same pointers, possibly one
// under two keys, so it is only cleared. Palettes handed out earlier are dangling afterwards. The
// class stays registered, so another `colorpalette_initclass` returns at once and does not read
// the folders again.
void forgetColourPalettes()
{
    for (t_colorpalette *p : g_list)
        object_free(p);
    g_list.clear();
    g_byName.clear();
}

} // namespace zov::toolkitboxes

t_colorpalette *colorpalette_default(t_symbol *attrname)
{
    if (attrname) {
        auto it = g_byName.find(attrname);
        if (it != g_byName.end())
            return it->second;
    }
    auto it = g_byName.find(gensym("default"));
    return it == g_byName.end() ? nullptr : it->second;
}

// Gives the labels in list order, so name i belongs to `colourPaletteAt(i)` until the list
// changes. The array is a fresh `sysmem_newptr` block that passes to the caller; the symbols in it
// do not. An empty list or a failed allocation leaves a count of 0 and a null array.
void colorpalette_getnames(long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (g_list.empty())
        return;
    auto *out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<long>(g_list.size() * sizeof(t_symbol *))));
    if (!out)
        return;
    for (std::size_t i = 0; i < g_list.size(); ++i)
        out[i] = g_list[i]->p_label;
    *count = static_cast<long>(g_list.size());
    *names = out;
}

void colorpalette_makefallback(void)
{
    if (colorpalette_default(gensym("")))
        return;
    std::vector<t_jrgba> colours;
    // Bytes become channels from 0 to 1: the first entry, 179 106 226, turns into about 0.70 0.42
    // 0.89.
    for (const auto &c : kStandard)
        colours.push_back({c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0});
    t_colorpalette *p = newPalette(std::move(colours));
    if (!p)
        return;
    p->p_label = gensym_tr("Standard");
    // Set before `keepPalette`, which reads this flag to enter the palette under "default".
    p->p_default = 1;
    keepPalette(p);
}

void colorpalette_initclass(void)
{
    if (g_palette)
        return;
    t_class *c = class_new("colorpalette", nullptr, zov::asMethod(&palette_free), sizeof(t_colorpalette), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&palette_numcolors), "numcolors", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&palette_getnthcolor), "getnthcolor", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_colorpalette, p_label))));
    class_register(gensym("nobox"), c);
    // Must be set before the folders are read. Each palette read calls this function again through
    // `newPalette`, and with `g_palette` still null it would register the class and start the scan
    // over.
    g_palette = c;
    if (t_linklist *folders = packages_createsubpathlist("palettes", 0)) {
        // The list's slots carry path numbers cast to pointers, not addresses, so they are
        // converted back and never dereferenced here; a 0 is skipped.
        for (t_atom_long i = 0, n = linklist_getsize(folders); i < n; ++i)
            if (auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(folders, i))))
                zov::toolkitboxes::readColourPalettes(path);
        object_free(folders);
    }
    // Comes after the folders, so that a default palette from a file takes precedence over the
    // built-in one.
    colorpalette_makefallback();
}
