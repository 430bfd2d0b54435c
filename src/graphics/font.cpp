/* Fonts: reference-counted toolkit fonts whose size is a character height, the context's own
   font, the installed font list, box fonts, and the toolkit's font measurer filled from them.
   Every family reaches the toolkit's font service (through JUCE's typeface lookup, which the
   service answers); nothing here asks fontconfig or JUCE's own font list for a match. */

#include "graphics/graphicsinternal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/fontresolve.h"
#include "toolkit/fontservice.h"
#include "toolkit/fonttables.h"
#include "toolkit/typeface.h"

namespace {

using zov::toolkit::CharacterHeightFont;

/* Process-wide and never changed: sizes are multiplied by it when set, divided when read. */
constexpr double kFontScale = 1.0;
// These limits hold for the scaled size, after multiplying by the font scale.
constexpr double kSmallestSize = 0.1;
constexpr double kLargestSize = 10000.0;

/* The character height a size asks for, within what the toolkit keeps: a stale height would
   stay behind a NaN or an infinity, which the toolkit ignores. */
float limitedSize(double size)
{
    // NaN, zero and negative sizes become 0.1 and an infinity becomes 10000, so the toolkit is
    // always handed a height it accepts.
    const double scaled = size * kFontScale;
    if (std::isnan(scaled) || scaled < kSmallestSize)
        return static_cast<float>(kSmallestSize);
    return static_cast<float>(scaled > kLargestSize ? kLargestSize : scaled);
}

int styleFlags(bool bold, bool italic)
{
    return (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0);
}

/* A change of style can change the typeface and with it the ratio: a size given as a
   character height stays that character height. */
template <typename Change> void restyle(zov::toolkit::Font &font, Change change)
{
    const bool keep = font.isCharacterHeight();
    // The height must be read before the change, because afterwards it would be computed with the
    // new typeface's ratio.
    const float height = keep ? font.getCharacterHeight() : 0.0f;
    change(font.juceFont());
    if (keep && height > 0.0f)
        font.setCharacterHeight(height);
}

// Gives the toolkit's own typeface class, or null when the font resolves to some other kind. The
// holder keeps the typeface alive, so the returned pointer is good only as long as the holder is.
zov::toolkit::Typeface *typefaceOf(const juce::Font &font, juce::Typeface::Ptr &holder)
{
    holder = font.getTypefacePtr();
    return dynamic_cast<zov::toolkit::Typeface *>(holder.get());
}

void extentsOf(const juce::Font &font, t_jgraphics_font_extents *extents)
{
    if (!extents)
        return;
    extents->ascent = font.getAscent();
    extents->descent = font.getDescent();
    extents->height = font.getHeight();
    // The greatest advances are reported as 0 and not measured.
    extents->max_x_advance = 0;
    extents->max_y_advance = 0;
}

void measure(const juce::Font &font, const char *utf8, double *width, double *height)
{
    if (height)
        *height = font.getHeight();
    // Without text the width is left as the caller had it, while the height, which depends on the
    // font alone, is still given.
    if (width && utf8)
        *width = font.getStringWidthFloat(zov::graphics::textOf(utf8));
}

bool plainStyle(const std::string &style)
{
    const juce::String s = juce::String::fromUTF8(style.c_str());
    for (const char *plain : {"Regular", "Book", "Roman", "Normal", "Plain"})
        if (s.equalsIgnoreCase(plain))
            return true;
    return false;
}

/* The first face fontconfig would use for a family: its own family name. */
std::string resolvedFamily(const char *family)
{
    const std::vector<zov::toolkit::FaceChoice> faces = zov::toolkit::matchingFaces({family, false, false});
    // If nothing matches, or the match has no name, the family asked for is returned, so the
    // result is empty only for an empty request.
    return faces.empty() || faces.front().family.empty() ? std::string(family) : faces.front().family;
}

void copyTerminated(char *buffer, size_t size, const char *text)
{
    if (!buffer || size == 0)
        return;
    // strncpy writes no terminator when the text fills the space, so one byte is held back and set
    // by hand: a buffer of 4 gets Ari from Arial.
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = 0;
}

// Filled by calling jfont_copy_juce_platform_fontname with a null buffer; until then it reads as
// an empty string.
char g_platformFontName[128];

/* The measurer of text fields: fonts made here from the owner's attributes. A field without
   an owner measures in the fields' default font, Arial 12. */
void *measurerCreate(t_object *owner, long underline)
{
    // Both ways give a font that belongs to the measurer, which releases it through
    // measurerDestroy.
    t_jfont *font = owner ? jbox_createfont(owner) : jfont_create("Arial", 0, 0, 12.0);
    if (font)
        jfont_set_underline(font, underline);
    return font;
}

void measurerDestroy(void *font) { jfont_destroy(static_cast<t_jfont *>(font)); }

long measurerEqual(void *a, void *b) { return jfont_isequalto(static_cast<t_jfont *>(a), static_cast<t_jfont *>(b)); }

void measurerEm(void *font, double *width, double *height)
{
    jfont_get_em_dimensions(static_cast<t_jfont *>(font), width, height);
}

void measurerWrapped(void *font, const char *text, long blanks, double wrapWidth, double *width, double *height,
                     long *numlines)
{
    // The count is received in a t_atom_long and then converted, since the toolkit's long may
    // differ from it in size.
    t_atom_long lines = 0;
    jfont_text_measuretext_wrapped(static_cast<t_jfont *>(font), text, wrapWidth, blanks, width, height, &lines);
    if (numlines)
        *numlines = static_cast<long>(lines);
}

double measurerRatio(void *font) { return jfont_get_heighttocharheightratio(static_cast<t_jfont *>(font)); }

} // namespace

namespace zov::graphics {

// Removes a styled name when its family is listed too, so that the list shows families and not
// each of their faces. A styled face whose family is absent stays, as it is the only way to choose
// that font.
void mergeStyleFaces(juce::StringArray &names)
{
    static const char *const endings[] = {" bold",    " italic",       " bold italic", " bolditalic",
                                          " oblque", " bold oblique", " boldoblique"};
    // Runs from the end so that removing an entry does not shift those still to be visited.
    for (int i = names.size(); --i >= 0;) {
        const juce::String name = names[i];
        for (const char *ending : endings) {
            if (!name.endsWithIgnoreCase(ending))
                continue;
            // Each ending includes its leading space, so dropping its length leaves the bare
            // family: Lato Bold Italic gives Lato Bold for the second ending and Lato for the
            // third.
            const juce::String base =
                name.dropLastCharacters(static_cast<int>(std::strlen(ending))).trimEnd();
            // The family must match in case, while the form with plain added is compared without
            // regard to case.
            if (names.contains(base, false) || names.contains(base + " plain", true)) {
                names.remove(i);
                // Leaves only the loop over endings, since the name at this index is gone; the
                // outer loop goes on with the next one.
                break;
            }
        }
    }
}

// Collects one name for each installed face: the family for plain faces or faces without a full
// name, the full name otherwise. The merge then folds the remaining styles into their families.
void getAllAvailableFontNames(juce::StringArray &names)
{
    for (const zov::toolkit::InstalledFace &face : zov::toolkit::installedFaces()) {
        /* fontconfig names a plain face "Lato Regular": such a face stands for its family. */
        const std::string &name = plainStyle(face.style) || face.fullName.empty() ? face.family : face.fullName;
        if (!name.empty())
            names.addIfNotAlreadyThere(juce::String::fromUTF8(name.c_str()));
    }
    mergeStyleFaces(names);
}

// Hands the measuring functions to the toolkit, which then measures text fields with the same
// fonts as boxes. It has to run before fields are expected to measure this way.
void installFontMeasurer()
{
    zov::toolkit::setFontMeasurer({&measurerCreate, &measurerDestroy, &measurerEqual, &measurerEm, &measurerWrapped,
                                   &measurerRatio});
}

} // namespace zov::graphics

extern "C" {

// Any non-zero slant or weight counts as italic or bold. Returns null when memory runs out, and
// the caller releases the font with jfont_destroy.
t_jfont *jfont_create(const char *family, long slant, long weight, double size)
{
    auto *font = new (std::nothrow) _jfont;
    if (!font)
        return nullptr;
    font->font = CharacterHeightFont(zov::graphics::textOf(family), limitedSize(size),
                                     styleFlags(weight != 0, slant != 0));
    return font;
}

t_jfont *jfont_create_from_zovfont(int number, int size)
{
    // The lookup takes a short, and a larger number would wrap to some other font when narrowed:
    // 40000 would become -25536. Numbers out of range use Arial, and those without a name use
    // Courier.
    const bool known = number >= std::numeric_limits<short>::min() && number <= std::numeric_limits<short>::max();
    const t_symbol *name = known ? fontinfo_getname(static_cast<short>(number)) : gensym("Arial");
    return jfont_create(name && *name->s_name ? name->s_name : "Courier", 0, 0, size);
}

t_jfont *jfont_reference(t_jfont *font)
{
    if (font)
        ++font->references;
    return font;
}

// Deletes the font with its last reference; null is accepted.
void jfont_destroy(t_jfont *font)
{
    if (font && --font->references <= 0)
        delete font;
}

// Compares the fonts themselves and not the pointers. A null on either side gives 0, even when
// both are null.
long jfont_isequalto(t_jfont *a, t_jfont *b) { return a && b && a->font == b->font ? 1 : 0; }

void jfont_set_family(t_jfont *font, t_symbol *family)
{
    if (font && family)
        font->font.setTypefaceName(zov::graphics::textOf(family->s_name));
}

t_symbol *jfont_get_family(t_jfont *font)
{
    return font ? gensym(font->font.juceFont().getTypefaceName().toRawUTF8()) : gensym("");
}

// Only the value 1 means italic here, whereas jfont_create takes any non-zero slant;
// jfont_set_weight differs from it in the same way.
void jfont_set_slant(t_jfont *font, long slant)
{
    if (font)
        restyle(font->font, [slant](juce::Font &f) { f.setItalic(slant == 1); });
}

long jfont_get_slant(t_jfont *font) { return font && font->font.juceFont().isItalic() ? 1 : 0; }

void jfont_set_weight(t_jfont *font, long weight)
{
    if (font)
        restyle(font->font, [weight](juce::Font &f) { f.setBold(weight == 1); });
}

long jfont_get_weight(t_jfont *font) { return font && font->font.juceFont().isBold() ? 1 : 0; }

void jfont_set_font_size(t_jfont *font, double size)
{
    if (font)
        font->font.setCharacterHeight(limitedSize(size));
}

double jfont_get_font_size(t_jfont *font) { return font ? font->font.getCharacterHeight() / kFontScale : 0.0; }

void jfont_set_underline(t_jfont *font, long underline)
{
    // Only the low byte counts, so 1 turns the underline on and 256 turns it off.
    if (font)
        font->font.juceFont().setUnderline((underline & 0xff) != 0);
}

long jfont_get_underline(t_jfont *font) { return font && font->font.juceFont().isUnderlined() ? 1 : 0; }

void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents)
{
    if (font)
        extentsOf(font->font.juceFont(), extents);
}

void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height)
{
    if (font)
        measure(font->font.juceFont(), utf8, width, height);
}

void jfont_get_em_dimensions(t_jfont *font, double *width, double *height)
{
    if (!font)
        return;
    const juce::Font &f = font->font.juceFont();
    juce::Typeface::Ptr holder;
    zov::toolkit::Typeface *typeface = typefaceOf(f, holder);
    // Without a typeface there is nothing to measure, and both outputs stay as they were.
    if (!holder)
        return;
    // The ratio is the width of an M at height 1, taken from the toolkit's own typeface where
    // there is one. At ratio 0.8 and height 20 the em width is 16.
    const double ratio = typeface ? typeface->getWidthToHeightRatioForM() : holder->getStringWidth("M");
    if (height)
        *height = f.getHeight();
    if (width)
        *width = ratio * f.getHeight();
}

double jfont_get_heighttocharheightratio(t_jfont *font)
{
    const float ratio = font ? zov::toolkit::heightToCharHeightRatio(font->font.juceFont()) : 0.0f;
    // Falls back to 1 for a null font or a ratio that is not positive, so callers can divide by
    // the result.
    return ratio > 0.0f ? ratio : 1.0;
}

// Changes family and style but keeps the size, read back from the current font. The font is built
// anew, so an underline set earlier is not carried over.
void jgraphics_select_font_face(t_jgraphics *g, const char *family, long slant, long weight)
{
    if (!g)
        return;
    const double size = g->state->font.font.getCharacterHeight() / kFontScale;
    t_jfont *font = jfont_create(family, slant, weight, size);
    if (!font)
        return;
    g->state->font.font = font->font;
    jfont_destroy(font);
}

void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font)
{
    // The context takes over the font's settings without holding a reference to the object, so the
    // caller still has to destroy its own.
    if (g && font)
        g->state->font.font = font->font;
}

void jgraphics_set_font_size(t_jgraphics *g, double size)
{
    // The font is part of the drawing state, so a size set after a save is undone by the restore.
    if (g)
        jfont_set_font_size(&g->state->font, size);
}

void jgraphics_set_underline(t_jgraphics *g, long underline)
{
    if (g)
        jfont_set_underline(&g->state->font, underline);
}

double jgraphics_getfontscale(void) { return kFontScale; }

void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents)
{
    if (g)
        jfont_extents(&g->state->font, extents);
}

void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height)
{
    if (g)
        jfont_text_measure(&g->state->font, utf8, width, height);
}

void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth, long includewhitespace,
                                        double *width, double *height, t_atom_long *numlines)
{
    if (g)
        jfont_text_measuretext_wrapped(&g->state->font, utf8, wrapwidth, includewhitespace, width, height, numlines);
}

t_zov_err jfont_getfontlist(long *count, t_symbol ***list)
{
    juce::StringArray names;
    zov::graphics::getAllAvailableFontNames(names);
    // At least one slot is asked for even when there are no names, so that an empty list is still
    // a valid block.
    auto **symbols = reinterpret_cast<t_symbol **>(
        sysmem_newptr(sizeof(t_symbol *) * static_cast<size_t>(names.size() > 0 ? names.size() : 1)));
    // Counts what was really stored: if the allocation fails the count is 0 and the list null,
    // while the call still reports no error.
    long made = 0;
    if (symbols)
        for (const juce::String &name : names)
            symbols[made++] = gensym(name.toRawUTF8());
    if (count)
        *count = made;
    // The list passes to the caller, who frees it with sysmem_freeptr; the symbols in it are not
    // the caller's to free. When only the count was wanted, the block is freed here.
    if (list)
        *list = symbols;
    else
        sysmem_freeptr(symbols);
    return ZOV_ERR_NONE;
}

long jfont_isfixedwidth(const char *name)
{
    return zov::toolkit::typefaceFor(name ? name : "", false, false)->isFixedWidth() ? 1 : 0;
}

// Resolved once, under call_once because several threads may ask. The name is never changed
// afterwards, so the returned pointer stays valid and must not be freed.
const char *jfont_get_default_fixedwidth_name(void)
{
    static std::once_flag once;
    static std::string name;
    std::call_once(once, [] {
        name = resolvedFamily(zov::toolkit::fontconfigFamily(juce::Font::getDefaultMonospacedFontName().toStdString()).c_str());
    });
    return name.c_str();
}

void jfont_copy_juce_default_fontname(char *buffer, size_t size)
{
    copyTerminated(buffer, size, juce::Font::getDefaultSansSerifFontName().toRawUTF8());
}

// Works in two directions: a null buffer stores the toolkit's default sans-serif name, and any
// other call copies the stored name out. The storing call has to come first.
void jfont_copy_juce_platform_fontname(char *buffer, size_t size)
{
    if (!buffer)
        jfont_copy_juce_default_fontname(g_platformFontName, sizeof g_platformFontName);
    else
        copyTerminated(buffer, size, g_platformFontName);
}

long jgraphics_fontname_hasglyph(const char *name, long)
{
    // With native text rendering on, every font is reported as having the glyph; otherwise only
    // the exact name Arial is.
    if (jgraphics_getnativetextrendering())
        return 1;
    return name && std::strcmp(name, "Arial") == 0 ? 1 : 0;
}

void jbox_fontface_to_weight_slant(t_object *box, long *weight, long *slant)
{
    static t_symbol *const fontface = gensym("fontface");
    // Only the low byte of the attribute is used, and a null box counts as face 0, neither bold
    // nor italic.
    const long face = box ? static_cast<unsigned char>(object_attr_getlong(box, fontface)) : 0;
    // Masking out the other style's bit makes 1 and 3 bold and, below, 2 and 3 italic. A face with
    // any higher bit set is neither: 5 stays 5 after the mask and does not equal 1.
    if (weight)
        *weight = (face & ~2L) == 1 ? 1 : 0;
    if (slant)
        *slant = (face & ~1L) == 2 ? 1 : 0;
}

long jbox_get_font_weight(t_object *box)
{
    long weight = 0;
    jbox_fontface_to_weight_slant(box, &weight, nullptr);
    return weight;
}

long jbox_get_font_slant(t_object *box)
{
    long slant = 0;
    jbox_fontface_to_weight_slant(box, nullptr, &slant);
    return slant;
}

// Builds a new font from the box's name, size and face at this moment, so later changes to the box
// do not reach it. The caller must destroy it; a null box gives null.
t_jfont *jbox_createfont(t_object *box)
{
    if (!box)
        return nullptr;
    long weight = 0, slant = 0;
    jbox_fontface_to_weight_slant(box, &weight, &slant);
    const t_symbol *name = jbox_get_fontname(box);
    return jfont_create(name ? name->s_name : "", slant, weight, jbox_get_fontsize(box));
}

} // extern "C"
