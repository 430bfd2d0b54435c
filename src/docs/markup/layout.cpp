/*
 * Turns a marked-up text into styled runs and links in a hypertext view. The caller makes a layout
 * object, sets its component, initial font and link style, then sends initparsing and parse. Expat
 * calls startTag, endTag and characters, which share one Parse: tags move depth counters and a
 * font stack, while characters only collects text. Collected plain text goes to the view when the
 * next tag starts or ends, so it is drawn with the state it was read in; text inside an anchor,
 * link action or defined element waits for its own end tag.
 */
#include "docs/markup/layout.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <expat.h>

#include "docs/markup/markupcomponent.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

struct FontTag {
    t_symbol *face;  /* the empty symbol when not given */
    long size;       /* -1 when not given */
    t_jrgba colour;  /* all zero when not given */
};

/* One parse's state; see layout.h. */
struct Parse {
    long justification = 0;
    std::vector<FontTag> fonts; /* bottom: the initial font */
    XML_Parser parser = nullptr;
    std::string wrapped;
    zov::docs::MarkupComponent *component = nullptr;
    t_symbol *fontName = nullptr;
    long fontSize = 12;
    t_jrgba colour{0, 0, 0, 1};
    long linkBold = 0, linkUnderline = 1;
    t_jrgba linkColour{0, 0, 1, 1};
    // Depths, not flags: two nested b tags take bold through 1, 2, 1 and 0, so text after the
    // inner end tag is still bold.
    t_atom_long bold = 0, italic = 0, underline = 0, anchor = 0, link = 0;
    std::string target, linkText, pending, title;
    t_element *current = nullptr;
    t_hashtab *elements = nullptr;
};

// The object's own memory comes from object_alloc as a plain block, with no C++ constructor run on
// it, so the strings and vectors live in a separate Parse made with new.
struct t_layout {
    t_object ob;
    Parse *parse;
};

t_class *g_layout = nullptr;

Parse &state(t_object *x) { return *reinterpret_cast<t_layout *>(x)->parse; }

bool allZero(const t_jrgba &c) { return c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 0; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Searches the stack from the innermost font tag down, taking face and size separately: over an
// initial Arial 12, a tag with size 20 around one with face Courier gives Courier 20. Links take
// bold and underline from the link style, but italic from the open tags.
juce::Font currentFont(const Parse &p, bool forlink)
{
    t_symbol *face = nullptr;
    long size = -1;
    for (auto it = p.fonts.rbegin(); it != p.fonts.rend() && (!face || size == -1); ++it) {
        if (!face && it->face && it->face != gensym(""))
            face = it->face;
        if (size == -1 && it->size != -1)
            size = it->size;
    }
    int style = juce::Font::plain;
    if (forlink ? p.linkBold != 0 : p.bold != 0)
        style |= juce::Font::bold;
    if (p.italic != 0)
        style |= juce::Font::italic;
    if (forlink ? p.linkUnderline != 0 : p.underline != 0)
        style |= juce::Font::underlined;
    // A size of 0 or less, such as atoi gives for a text that is no number, falls back to 12.
    const float height = static_cast<float>(size > 0 ? size : 12);
    return juce::Font(juce::String::fromUTF8(face ? face->s_name : ""), height, style);
}

// An open defined element decides the colour whatever forlink says; then comes the link colour,
// then the innermost font tag with a colour. A colour read from hex digits has alpha 1, so black
// counts as given.
juce::Colour currentColour(const Parse &p, bool forlink)
{
    if (p.current)
        return zov::docs::toColour(p.current->hascolour ? p.current->colour : p.linkColour);
    if (forlink)
        return zov::docs::toColour(p.linkColour);
    for (auto it = p.fonts.rbegin(); it != p.fonts.rend(); ++it)
        if (!allZero(it->colour))
            return zov::docs::toColour(it->colour);
    return juce::Colour(0x00000000);
}

zov::docs::HypertextComponent *hypertextOf(Parse &p) { return p.component ? &p.component->getHypertext() : nullptr; }

juce::String text(const std::string &s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); }

// Must run before a tag changes any depth, font or element, since the text is drawn with the state
// of this moment. The end tag of the wrapping element sends on whatever is left at the end.
void flushPending(Parse &p)
{
    if (p.pending.empty())
        return;
    if (auto *h = hypertextOf(p))
        h->appendText(text(p.pending), currentFont(p, false), currentColour(p, false));
    p.pending.clear();
}

void appendLinkText(Parse &p, const std::string &target, const std::string &title, const juce::Font &font,
                    const juce::Colour &colour)
{
    if (auto *h = hypertextOf(p))
        h->appendLink(text(p.linkText), text(target), text(title), font, colour);
}

std::string lowered(const char *name)
{
    std::string s = name ? name : "";
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// atts holds names and values in turn and ends with a null, hence the step of two. The value
// returned is expat's and lasts only for the callback, so callers use or copy it at once.
const char *attribute(const XML_Char **atts, const char *name, bool anyCase)
{
    for (int i = 0; atts && atts[i]; i += 2)
        if (anyCase ? lowered(atts[i]) == name : std::strcmp(atts[i], name) == 0)
            return atts[i + 1];
    return nullptr;
}

void setBuffer(std::string &buffer, const char *value)
{
    buffer.clear();
    if (value)
        zov::docs::appendCut(buffer, value, std::strlen(value));
}

t_element *definedElement(Parse &p, const std::string &name)
{
    t_object *found = nullptr;
    if (!p.elements || hashtab_lookup(p.elements, gensym(name.c_str()), &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_element *>(found);
}

void raiseDepths(Parse &p, const t_element *e, int by)
{
    if (e->bold)
        p.bold += by;
    if (e->italic)
        p.italic += by;
    if (e->underline)
        p.underline += by;
}

// Built-in names win over a box's own tags of the same name. A br acts at its end tag, and a tag
// nobody defined does nothing beyond the flush.
void XMLCALL startTag(void *data, const XML_Char *rawName, const XML_Char **atts)
{
    Parse &p = *static_cast<Parse *>(data);
    flushPending(p);
    const std::string name = lowered(rawName);
    if (name == "b") {
        ++p.bold;
    } else if (name == "i") {
        ++p.italic;
    } else if (name == "u") {
        ++p.underline;
    } else if (name == "a") {
        ++p.anchor;
        p.linkText.clear();
        p.title.clear();
        /* Without an href the anchor keeps the previous anchor's target. */
        if (const char *href = attribute(atts, "href", true))
            setBuffer(p.target, href);
        setBuffer(p.title, attribute(atts, "title", false));
    } else if (name == "font") {
        FontTag tag{gensym(""), -1, {0, 0, 0, 0}};
        if (const char *face = attribute(atts, "face", false))
            tag.face = gensym(face);
        if (const char *size = attribute(atts, "size", false))
            tag.size = std::atoi(size);
        if (const char *color = attribute(atts, "color", false))
            layout_hexcolorstring2jrgba(color, &tag.colour);
        // Pushed even when the tag has no attributes, so that its end tag pops this entry and not
        // an outer one.
        p.fonts.push_back(tag);
    } else if (name == "link") {
        ++p.link;
        // The attributes become one message text: to="b" and say="hi there" give link to b say "hi
        // there", followed by a blank. A value with a blank is quoted to stay one word, unless it
        // already carries its own quotes.
        std::string target = "link ";
        for (int i = 0; atts && atts[i]; i += 2) {
            std::string value = atts[i + 1];
            const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
            if (value.find(' ') != std::string::npos && !quoted)
                value = "\"" + value + "\"";
            target += std::string(atts[i]) + " " + value + " ";
        }
        p.target.clear();
        zov::docs::appendCut(p.target, target.data(), target.size());
        p.linkText.clear();
        p.title.clear();
    } else if (t_element *e = definedElement(p, name)) {
        p.current = e;
        p.linkText.clear();
        p.title.clear();
        raiseDepths(p, e, 1);
    }
}

void XMLCALL endTag(void *data, const XML_Char *rawName)
{
    Parse &p = *static_cast<Parse *>(data);
    flushPending(p);
    /* End tags are matched as written: an upper-case one closes nothing. */
    const std::string name = rawName ? rawName : "";
    if (name == "b") {
        --p.bold;
    } else if (name == "i") {
        --p.italic;
    } else if (name == "u") {
        --p.underline;
    } else if (name == "br") {
        if (auto *h = hypertextOf(p))
            h->appendText("\r", currentFont(p, false), currentColour(p, false));
    } else if (name == "a") {
        if (p.anchor != 0) {
            --p.anchor;
            appendLinkText(p, p.target, p.title, currentFont(p, true), currentColour(p, true));
        }
    } else if (name == "font") {
        if (p.fonts.size() > 1)
            p.fonts.pop_back();
    } else if (name == "link") {
        if (p.link != 0) {
            --p.link;
            appendLinkText(p, p.target, "", currentFont(p, true), currentColour(p, true));
        }
    } else if (p.current && name == p.current->name->s_name) {
        t_element *e = p.current;
        if (!e->link) {
            std::string shown = p.linkText;
            while (!shown.empty() && shown.back() == ' ')
                shown.pop_back();
            if (auto *h = hypertextOf(p))
                h->appendText(text(shown), currentFont(p, false), currentColour(p, false));
        } else {
            const std::string target = zov::docs::applyElementFormat(e->format ? e->format->s_name : "%s", p.linkText);
            p.target.clear();
            zov::docs::appendCut(p.target, target.data(), target.size());
            // With an element open, the colour is the element's own or, if it has none, the link
            // colour. Asking for the font with false keeps the element's bold and underline
            // instead of the link style's.
            appendLinkText(p, p.target, "", currentFont(p, false), currentColour(p, true));
        }
        // Only after the text has been appended, because its font and colour are read from these
        // depths and from current.
        raiseDepths(p, e, -1);
        p.current = nullptr;
    }
}

// Expat may hand over one text in several pieces, none of them null-terminated, so each is copied
// and added to a buffer instead of being drawn at once.
void XMLCALL characters(void *data, const XML_Char *s, int length)
{
    Parse &p = *static_cast<Parse *>(data);
    if (length <= 0)
        return;
    std::string piece(s, static_cast<std::size_t>(length));
    // A leading blank is kept, as the piece may follow a word that came before a tag.
    layout_fix_whitespace(piece.data(), 0);
    piece.resize(std::strlen(piece.c_str()));
    std::string &buffer = p.anchor != 0 || p.link != 0 || p.current ? p.linkText : p.pending;
    zov::docs::appendCut(buffer, piece.data(), piece.size());
}

void freeParser(Parse &p)
{
    if (p.parser) {
        XML_ParserFree(p.parser);
        p.parser = nullptr;
    }
}

/* Messages */

void layout_setcomponent(t_object *x, zov::docs::MarkupComponent *component) { state(x).component = component; }

// Goes straight to the component, so setcomponent has to come first. JUCE's flags are 1 for left,
// 2 for right and 36 (4 + 32) for centred both ways; any value but 1 and 2 gives left.
void layout_setjustification(t_object *x, long j)
{
    Parse &p = state(x);
    p.justification = j;
    if (auto *h = hypertextOf(p))
        h->setJustification(juce::Justification(j == 2 ? 2 : j == 1 ? 36 : 1));
}

// Only stored: initparsing copies it to the bottom of the font stack, so a call after that does
// not reach the coming parse. A null colour keeps the one already held.
void layout_setinitialfont(t_object *x, t_symbol *name, long size, const t_jrgba *colour)
{
    Parse &p = state(x);
    p.fontName = name;
    p.fontSize = size;
    if (colour)
        p.colour = *colour;
}

void layout_setlinkstyle(t_object *x, long bold, long underline, const t_jrgba *colour)
{
    Parse &p = state(x);
    p.linkBold = bold;
    p.linkUnderline = underline;
    if (colour)
        p.linkColour = *colour;
}

void layout_setbgcolor(t_object *x, const t_jrgba *colour)
{
    Parse &p = state(x);
    if (p.component && colour)
        p.component->setBackgroundColour(zov::docs::toColour(*colour));
}

// Resets what a former parse left and empties the view, so the component and the initial font must
// be set before it. The source is copied, but the element table is only borrowed and has to
// outlive the parse.
void layout_initparsing(t_object *x, const char *source, t_hashtab *elements)
{
    Parse &p = state(x);
    freeParser(p);
    p.parser = XML_ParserCreate(nullptr);
    if (p.parser) {
        XML_SetUserData(p.parser, &p);
        XML_SetElementHandler(p.parser, &startTag, &endTag);
        XML_SetCharacterDataHandler(p.parser, &characters);
/* The text sits inside an element, where no entity can be declared; the limits stay on
   (expat's defaults) should that change. */
#ifdef XML_DTD
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(p.parser, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(p.parser, 8 * 1024 * 1024);
#endif
    }
    // Expat wants a single root element, while the source may be bare text or several tags side by
    // side. No line break is added, so line numbers in errors match the source.
    p.wrapped = std::string("<foo>") + (source ? source : "") + "</foo>";
    p.pending.clear();
    p.linkText.clear();
    p.title.clear();
    p.target.clear();
    p.bold = p.italic = p.underline = p.anchor = p.link = 0;
    p.current = nullptr;
    p.fonts.assign(1, FontTag{p.fontName ? p.fontName : gensym(""), p.fontSize, p.colour});
    p.elements = elements;
    if (p.component) {
        if (juce::Viewport *v = p.component->getViewport())
            v->setViewPosition(0, 0);
        p.component->getHypertext().clear();
    }
}

// Takes the whole text in one final call, so another parse needs initparsing first. Returns 1 or
// 0; after an error, the runs appended so far stay in the view.
long layout_parse(t_object *x)
{
    Parse &p = state(x);
    if (!p.parser)
        return 0;
    zov::docs::HypertextComponent *h = hypertextOf(p);
    if (h)
        h->beginUpdate();
    const long parsed =
        XML_Parse(p.parser, p.wrapped.data(), static_cast<int>(p.wrapped.size()), 1) == XML_STATUS_OK ? 1 : 0;
    if (h)
        h->endUpdate();
    return parsed;
}

/* Where the parse stopped (for the box's error line): expat's line and message. */
long layout_errorline(t_object *x)
{
    Parse &p = state(x);
    return p.parser ? static_cast<long>(XML_GetCurrentLineNumber(p.parser)) : 0;
}

const char *layout_errortext(t_object *x)
{
    Parse &p = state(x);
    const XML_LChar *message = p.parser ? XML_ErrorString(XML_GetErrorCode(p.parser)) : nullptr;
    return message ? message : "";
}

const char *layout_wrappedtext(t_object *x) { return state(x).wrapped.c_str(); }

void *layout_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_layout *>(object_alloc(g_layout));
    if (!x)
        return nullptr;
    x->parse = new (std::nothrow) Parse;
    if (!x->parse) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void layout_free(t_layout *x)
{
    // The parser goes first, since it holds a pointer to the Parse as its user data.
    if (x->parse) {
        freeParser(*x->parse);
        delete x->parse;
        x->parse = nullptr;
    }
}

} // namespace

namespace zov::docs {

void appendCut(std::string &buffer, const char *bytes, std::size_t length, std::size_t limit)
{
    if (buffer.size() >= limit || !bytes)
        return;
    std::size_t room = limit - buffer.size();
    std::size_t take = length;
    if (take > room) {
        take = room;
        // bytes[take] is the first byte left out; while it is a continuation byte (10xxxxxx), the
        // cut lies inside a character and moves back. With room for 2 bytes, the bytes 61 C3 A9
        // (a, then é) would be cut at A9, so take drops to 1 and only the a is appended.
        while (take > 0 && (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80)
            --take;
    }
    buffer.append(bytes, take);
}

// One pass over the format; the inserted text is not scanned again. "100%% of %s, %s" with x gives
// "100% of x, %s", and a lone % at the end is copied.
std::string applyElementFormat(const char *format, const std::string &text)
{
    std::string out;
    bool placed = false;
    for (const char *f = format ? format : ""; *f; ++f) {
        if (f[0] == '%' && f[1] == '%') {
            out += '%';
            ++f;
        } else if (f[0] == '%' && f[1] == 's' && !placed) {
            out += text;
            placed = true;
            ++f;
        } else {
            out += *f;
        }
    }
    return out;
}

juce::Colour toColour(const t_jrgba &c)
{
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

juce::Font layoutCurrentFont(t_object *layout, bool forlink) { return currentFont(state(layout), forlink); }

juce::Colour layoutCurrentColour(t_object *layout, bool forlink) { return currentColour(state(layout), forlink); }

} // namespace zov::docs

extern "C" {

// The memory comes cleared, so without a colour all channels are 0 and so is hascolour. Italic
// comes before underline here, the other way round in the struct, so mind the order when calling.
t_element *element_new(t_symbol *name, t_symbol *format, long link, long bold, long italic, long underline,
                       const t_jrgba *colour)
{
    auto *e = reinterpret_cast<t_element *>(sysmem_newptrclear(sizeof(t_element)));
    if (!e)
        return nullptr;
    e->name = name ? name : gensym("");
    e->format = format ? format : gensym("");
    e->link = link ? -1 : 0;
    e->bold = bold ? -1 : 0;
    e->italic = italic ? -1 : 0;
    e->underline = underline ? -1 : 0;
    if (colour)
        e->colour = *colour;
    e->hascolour = !allZero(e->colour);
    return e;
}

void layout_hexcolorstring2jrgba(const char *text, t_jrgba *colour)
{
    if (!colour)
        return;
    const char *s = text ? text : "";
    if (*s == '#')
        ++s;
    colour->red = colour->green = colour->blue = 0;
    // "#ff8000" gives red 255/255 = 1, green 128/255, about 0.5, and blue 0; "#fff" is too short
    // and stays black.
    if (std::strlen(s) == 6) {
        colour->red = (16 * hexValue(s[0]) + hexValue(s[1])) / 255.0;
        colour->green = (16 * hexValue(s[2]) + hexValue(s[3])) / 255.0;
        colour->blue = (16 * hexValue(s[4]) + hexValue(s[5])) / 255.0;
    }
    colour->alpha = 1;
}

// Works in place because the writer never passes the reader: a run of one or more blanks yields at
// most one. Two blanks, a, a line break and b become " a b", or "a b" with the flag set.
void layout_fix_whitespace(char *text, long dropleading)
{
    if (!text)
        return;
    char *out = text;
    bool inRun = false, atStart = true;
    for (const char *in = text; *in; ++in) {
        if (std::isspace(static_cast<unsigned char>(*in))) {
            inRun = true;
            continue;
        }
        if (inRun && !(atStart && dropleading))
            *out++ = ' ';
        inRun = false;
        atStart = false;
        *out++ = *in;
    }
    if (inRun && !(atStart && dropleading))
        *out++ = ' ';
    *out = '\0';
}

void layout_initclass(void)
{
    if (g_layout)
        return;
    t_class *c = class_new("layout", zov::asMethod(&layout_new), zov::asMethod(&layout_free), sizeof(t_layout),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    // These methods take raw C arguments, so a caller going through object_method must pass just
    // the types the functions above declare.
    class_addmethod(c, zov::asMethod(&layout_setcomponent), "setcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_setjustification), "setjustification", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_setinitialfont), "setinitialfont", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_setlinkstyle), "setlinkstyle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_setbgcolor), "setbgcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_initparsing), "initparsing", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_parse), "parse", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_errorline), "errorline", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_errortext), "errortext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&layout_wrappedtext), "wrappedtext", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_layout = c;
}

} // extern "C"
