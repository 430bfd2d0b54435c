/* The swatch palette. Colours from files go through finiteChannel: a damaged file may hold
   NaN, infinities or values out of range, and a swatch must always be a drawable colour. */
#include "toolkit/colourboxes/swatches.h"

#include <array>
#include <cmath>

#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/preferencesfolder.h"
#include "kernel/atomarray.h"
#include "object/atomaccessors.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/colourboxes/colourinternal.h"

namespace {

using Palette = std::array<t_jrgba, zov::toolkitboxes::kSwatchCount>;

// Gives each table row an alpha of 1. The table's length is not checked against kSwatchCount: the
// loop reads one row per swatch, so raising the count above 56 without adding rows would read past
// the table.
Palette builtInPalette()
{
    static const double rgb[][3] = {
        {0, 0, 0}, {1, 1, 1}, {0.858824, 0.858824, 0.858824}, {0.827451, 0.827451, 0.827451},
        {0.694118, 0.694118, 0.694118}, {0.537255, 0.537255, 0.537255}, {0.360784, 0.360784, 0.360784},
        {0.258824, 0.258824, 0.258824}, {0.811765, 0.372549, 0.372549}, {0.827451, 0.364706, 0.541176},
        {0.592157, 0.278431, 0.486275}, {0.87451, 0.25098, 0.717647}, {0.929412, 0.360784, 0.866667},
        {0.756863, 0.329412, 0.843137}, {0.145098, 0.07451, 0.376471}, {0.615686, 0.552941, 0.827451},
        {0.403922, 0.109804, 0.701961}, {0.321569, 0.184314, 0.454902}, {0.082353, 0.25098, 0.431373},
        {0.082353, 0.431373, 0.411765}, {0.501961, 0.717647, 0.764706}, {0.047059, 0.913725, 0.913725},
        {0.239216, 0.643137, 0.709804}, {0.678431, 0.819608, 0.819608}, {0.533333, 0.74902, 0.533333},
        {0.545098, 0.85098, 0.592157}, {0.317647, 0.709804, 0.321569}, {0.478431, 0.709804, 0.317647},
        {0.67451, 0.819608, 0.572549}, {0.764706, 0.819608, 0.572549}, {0.835294, 0.858824, 0.541176},
        {0.917647, 0.937255, 0.670588}, {0.843137, 0.741176, 0.431373}, {0.501961, 0.360784, 0.262745},
        {0.415686, 0.239216, 0.109804}, {0.407843, 0.360784, 0.043137}, {0.470588, 0.113725, 0.545098},
        {0.392157, 0.278431, 0.376471}, {0.584314, 0.403922, 0.533333}, {0.513726, 0.435294, 0.490196},
        {0.419608, 0.435294, 0.521569}, {0.419608, 0.521569, 0.521569}, {0.372549, 0.439216, 0.352941},
        {0.141176, 0.25098, 0.109804}, {0.494118, 0.423529, 0.505882}, {0.929412, 0.584314, 1},
        {0.352941, 0.337255, 0.521569}, {0.945098, 0.913725, 0.407843}, {1, 0.337255, 0.619608},
        {0.211765, 0.066667, 0.12549}, {0.192157, 0.282353, 0.098039}, {0.211765, 0.133333, 0.066667},
        {0.96, 0.44, 0.48}, {0.28, 0.92, 0.64}, {0.827451, 0.737255, 0.835294},
        {0.741176, 0.184314, 0.756863}};
    Palette p{};
    for (int i = 0; i < zov::toolkitboxes::kSwatchCount; ++i)
        p[static_cast<size_t>(i)] = {rgb[i][0], rgb[i][1], rgb[i][2], 1.0};
    return p;
}

// Main thread only, like every caller (the selectors, the load and save buttons, shut-down).
Palette g_palette = builtInPalette();
// Set by storeSwatch and markSwatchesDirty, and tested at shut-down to decide whether the file is
// written. swatches_read leaves it alone, so reading the file on first use does not by itself
// cause a write.
bool g_dirty = false;
bool g_initialised = false;
int g_displayMode = 2;

// A non-finite value becomes 0, plus infinity included; the rest is clamped, so 1.7 gives 1 and
// -0.2 gives 0. The isfinite test is needed because NaN fails both comparisons and would pass
// through the clamp.
double finiteChannel(double v)
{
    if (!std::isfinite(v))
        return 0.0;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

t_jrgba finiteColour(t_jrgba c)
{
    return {finiteChannel(c.red), finiteChannel(c.green), finiteChannel(c.blue), finiteChannel(c.alpha)};
}

bool isNumber(const t_atom *a) { return atom_gettype(a) == ATOM_LONG || atom_gettype(a) == ATOM_FLOAT; }

/* The colour of one "swatches" element, or false when it is not a dictionary with four
   numbers under "color". */
bool elementColour(const t_atom *element, t_jrgba *out)
{
    // The dictionary call below needs a real dictionary, so the atom's type and then the object's
    // class are checked first.
    if (atom_gettype(element) != ATOM_OBJECT)
        return false;
    auto *d = static_cast<t_dictionary *>(atom_getobj(element));
    if (!d || object_classname(d) != gensym("dictionary"))
        return false;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, gensym("color"), &argc, &argv) != ZOV_ERR_NONE || argc < 4 || !argv)
        return false;
    // All four are checked before anything is written, so *out is untouched on failure. Values
    // beyond the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        if (!isNumber(argv + i))
            return false;
    *out = finiteColour({atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                         atom_getfloat(argv + 3)});
    return true;
}

bool preferencesFolder(short *path) { return preferences_path(nullptr, 1, path) == 0; }

} // namespace

namespace zov::toolkitboxes {

int swatchCount()
{
    // swatchColour does not read the file itself, so the count has to be asked first for the
    // user's colours to replace the built-in ones.
    if (!g_initialised)
        swatches_init();
    return kSwatchCount;
}

t_jrgba swatchColour(int index)
{
    if (index < 0 || index >= kSwatchCount)
        return {0, 0, 0, 1};
    return g_palette[static_cast<size_t>(index)];
}

void storeSwatch(int index, t_jrgba colour)
{
    if (index < 0 || index >= kSwatchCount)
        return;
    g_palette[static_cast<size_t>(index)] = finiteColour(colour);
    g_dirty = true;
}

void markSwatchesDirty() { g_dirty = true; }
bool swatchesDirty() { return g_dirty; }
int rememberedDisplayMode() { return g_displayMode; }
void rememberDisplayMode(int mode) { g_displayMode = mode < 1 ? 1 : (mode > 3 ? 3 : mode); }

// Clearing g_initialised makes the next swatchCount read the file again; clearing g_dirty drops
// unsaved colours without a write at shut-down.
void resetSwatches()
{
    g_palette = builtInPalette();
    g_dirty = false;
    g_initialised = false;
    g_displayMode = 2;
}

} // namespace zov::toolkitboxes

extern "C" {

t_zov_err swatches_init(void)
{
    // Set before the reading, so that a missing folder or file is not tried again at every
    // swatchCount. A direct call of this function still reads again.
    g_initialised = true;
    short path = 0;
    short err = preferences_path(nullptr, 1, &path);
    if (err)
        return err;
    // The older name is tried only when the first read fails, and its result is dropped: with
    // neither file readable the palette stays as it was and the call still succeeds.
    if (swatches_read("swatches.zovswatches", path) != ZOV_ERR_NONE)
        swatches_read("swatches.zovpref", path);
    return ZOV_ERR_NONE;
}

t_zov_err swatches_read(const char *filename, short path)
{
    t_dictionary *d = nullptr;
    if (!filename || dictionary_read(filename, path, &d) != ZOV_ERR_NONE || !d)
        return -1;
    long argc = 0;
    t_atom *argv = nullptr;
    t_zov_err result = -1;
    if (dictionary_getatoms(d, gensym("swatches"), &argc, &argv) == ZOV_ERR_NONE && argc > 0 && argv) {
        // The position in the array is the swatch index. With three elements of which the second
        // is malformed, swatches 0 and 2 change and the others keep their colours; elements past
        // the 56th are ignored.
        for (long i = 0; i < argc && i < zov::toolkitboxes::kSwatchCount; ++i) {
            t_jrgba c;
            if (elementColour(argv + i, &c))
                g_palette[static_cast<size_t>(i)] = c;
        }
        // Reached even when no element was usable, so swatches_init does not then try the older
        // name. A missing or empty array counts as a failure.
        result = ZOV_ERR_NONE;
    }
    object_free(d);
    return result;
}

t_zov_err swatches_write(const char *filename, short path)
{
    t_dictionary *outer = dictionary_new();
    t_atomarray *list = atomarray_new(0, nullptr);
    for (const t_jrgba &c : g_palette) {
        t_dictionary *element = dictionary_new();
        t_atom channels[4];
        zov::toolkitboxes::colourAtoms(c, channels);
        dictionary_appendatoms(element, gensym("color"), 4, channels);
        t_atom a;
        atom_setobj(&a, element);
        atomarray_appendatom(list, &a);
    }
    // Makes the array free its element dictionaries with itself, so that the one object_free of
    // outer, which holds the array, releases the whole tree.
    atomarray_flags(list, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(outer, gensym("swatches"), reinterpret_cast<t_object *>(list));
    dictionary_write(outer, filename, path);
    object_free(outer);
    return ZOV_ERR_NONE;
}

void swatches_shutdown(void)
{
    short path = 0;
    // The dirty test comes first, so an unchanged palette neither asks for the folder nor rewrites
    // the file.
    if (g_dirty && preferencesFolder(&path))
        swatches_write("swatches.zovswatches", path);
}

} // extern "C"
