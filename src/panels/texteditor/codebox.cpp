/*
 * Implements the codebox class: a box that holds code text and gives each patcher view a component
 * with a text editor. The box keeps the text, the error dictionaries and a list of view and
 * component pairs, while a component points back at its box and leaves the list when destroyed.
 * Text goes from the box to the components when a view is made or setcode arrives, and comes back
 * from the first component on updatecode and before saving. A press on the drawn button sends
 * compile to the box, which passes it to its compile target. codebox_initclass has to run before a
 * box can be made.
 */
#include "panels/texteditor/codebox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "box/boxaccessors.h"
#include "box/style.h"
#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "object/translationstring.h"
#include "panels/texteditor/annotations.h"
#include "toolkit/boxes/boxmaking.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "zov/dictionary.h"
#include "zov/dictionaryattributes.h"
#include "zov/patcherview.h"
#include "zov/registration.h"
#include "zov/stringobject.h"

using zov::asMethod;
using namespace zov::texteditor;

namespace {

// Set once by codebox_initclass; codeboxNew makes its instances from it.
t_class *g_codebox = nullptr;

t_symbol *cbSym(const char *s) { return gensym(s); }

juce::Colour colourOf(const t_jrgba &c)
{
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Gives null for a view without a component in this box, so callers test the result. This also
// filters notifications from senders that are not one of the box's views.
CodeBoxComponent *componentOf(t_codebox *x, t_object *view)
{
    for (auto &[v, c] : *x->views)
        if (v == view)
            return c;
    return nullptr;
}

// The oldest remaining entry answers for the box where a message names no view, as in updatecode
// or highlight_range.
CodeBoxComponent *firstComponent(t_codebox *x) { return x->views->empty() ? nullptr : x->views->front().second; }

void updateLocked(t_codebox *x, t_object *view)
{
    // The editor is read-only only while the view is locked and the box is not in drawer mode; in
    // drawer mode it stays editable either way.
    if (CodeBoxComponent *c = componentOf(x, view))
        c->getTextEditor().getCodeEditor().setReadOnly(patcherview_get_locked(view) && !x->drawermode);
}

void replaceCode(t_codebox *x, const char *text)
{
    // The old block is freed before the copy, so the given text must not point into it. If the
    // allocation fails the code stays null, which the code that reads it tests for.
    sysmem_freeptr(x->code);
    const size_t n = std::strlen(text);
    x->code = sysmem_newptr(static_cast<t_ptr_uint>(n + 1));
    if (x->code)
        std::memcpy(x->code, text, n + 1);
}

void addStoredErrors(t_codebox *x, CodeBoxComponent *c)
{
    // Brings a newly made view level with the others, which got these errors one by one from
    // seterror.
    for (t_atom_long i = 0; i < linklist_getsize(x->errors); ++i)
        annotation_component_add_annotation_to_editor(&c->getTextEditor().getAnnotationComponent(),
                                                      static_cast<t_dictionary *>(linklist_getindex(x->errors, i)));
}

/* ---- messages ---- */

void codeboxUpdatecode(t_codebox *x)
{
    // Without a component the stored code stays as it is, so a box with no view keeps its text.
    // The temporary string behind the raw pointer lives until the call returns, long enough for
    // the copy.
    if (CodeBoxComponent *c = firstComponent(x))
        replaceCode(x, c->getTextEditor().getDocument().getAllContent().toRawUTF8());
}

void codeboxJsave(t_codebox *x, t_dictionary *d)
{
    // Edits live in the editor's document, so they are fetched first; otherwise the dictionary
    // would get the text of the last update. codeboxNew reads the same key back.
    codeboxUpdatecode(x);
    if (x->code && d)
        dictionary_appendstring(d, cbSym("code"), x->code);
}

void codeboxNewpatcherview(t_codebox *x, t_object *view)
{
    // Attaching to the view makes its attribute changes arrive in codeboxNotify, which follows its
    // zoom, lock and size.
    object_attach_byptr_register(x, view, cbSym("nobox"));
    auto *c = new CodeBoxComponent(x);
    x->views->push_back({view, c});
    c->setVisible(true);
    c->setMargin(x->margin);
    c->resized();
    c->setInsideBar(x->insidebar != 0);
    c->setBackground(colourOf(x->bgcolor));
    c->getTextEditor().getCodeEditor().setColour(juce::CodeEditorComponent::defaultTextColourId, colourOf(x->textcolor));
    // Hands the component to the view as the content of this box. The list holds a plain pointer
    // to it, and codeboxFree does not delete it.
    object_method(view, cbSym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    if (x->code)
        c->getTextEditor().setText(juce::String::fromUTF8(x->code), false, true);
    updateLocked(x, view);
    // Errors come after the text, because an annotation whose line lies beyond the end of the
    // document is hidden when it is placed.
    addStoredErrors(x, c);
}

void codeboxFreepatcherview(t_codebox *x, t_object *view)
{
    juce::Component *contained = nullptr;
    object_method(view, cbSym("getcontainedcomponent"), x, &contained);
    if (contained)
        x->views->erase(std::remove_if(x->views->begin(), x->views->end(),
                                       [view](const auto &entry) { return entry.first == view; }),
                        x->views->end());
    object_detach_byptr(x, view);
    codeboxUpdatecode(x);
}

// Bound to patcherview_vis and patcherview_invis: showing or hiding a view leaves component and
// text as they are.
void codeboxNothing(t_codebox *, t_object *) {}

t_zov_err codeboxNotify(t_codebox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // The data of attr_modified is the changed attribute, which is asked for its name. For
    // zoomfactor, locked and rect the sender is taken as a view and looked up in the list;
    // textcolor and bgcolor are read from the box's own fields.
    if (msg == cbSym("attr_modified") && data) {
        auto *name = static_cast<t_symbol *>(object_method(data, cbSym("getname")));
        auto *view = static_cast<t_object *>(sender);
        if (name == cbSym("zoomfactor")) {
            if (CodeBoxComponent *c = componentOf(x, view))
                c->zoomTo(static_cast<float>(patcherview_get_zoomfactor(view)));
        } else if (name == cbSym("locked")) {
            updateLocked(x, view);
        } else if (name == cbSym("rect") && x->drawermode && componentOf(x, view)) {
            // In drawer mode the box fills its view. The four doubles are written from r.x onwards
            // as x, y, width and height, and then the origin is cleared: a view at 300, 200 of
            // size 400 by 250 gives the box 0, 0, 400, 250.
            t_rect r{0, 0, 0, 0};
            object_attr_getdouble_array(view, cbSym("rect"), 4, &r.x);
            r.x = r.y = 0;
            jbox_set_rect_for_view(&x->b_box.b_ob, view, &r);
        } else if (name == cbSym("textcolor")) {
            if (CodeBoxComponent *c = firstComponent(x))
                c->getTextEditor().getCodeEditor().setColour(juce::CodeEditorComponent::defaultTextColourId,
                                                              colourOf(x->textcolor));
        } else if (name == cbSym("bgcolor")) {
            if (CodeBoxComponent *c = firstComponent(x)) {
                c->setBackground(colourOf(x->bgcolor));
                c->repaint();
            }
        }
    }
    // Runs for every message, handled above or not, so the box's standard handling is never
    // skipped.
    return jbox_notify(&x->b_box, s, msg, sender, data);
}

void codeboxNotifyzoom(t_codebox *x, t_object *view)
{
    if (CodeBoxComponent *c = componentOf(x, view))
        c->zoomTo(static_cast<float>(patcherview_get_zoomfactor(view)));
}

void codeboxCompile(t_codebox *x)
{
    // The box compiles nothing itself, and the message carries no text. Without a target it has no
    // effect.
    if (x->compiletarget)
        object_method(x->compiletarget, cbSym("compile"));
}

void codeboxSetcode(t_codebox *x, t_object *string)
{
    // Only an object of class string is read. A null or an object of another class empties the
    // code instead of leaving the old text.
    const char *text = string && object_classname(string) == cbSym("string") ? string_getptr(reinterpret_cast<t_string *>(string)) : nullptr;
    replaceCode(x, text ? text : "");
    for (auto &[view, c] : *x->views)
        c->getTextEditor().setText(juce::String::fromUTF8(x->code ? x->code : ""), false, false);
}

t_atom_long codeboxClearerrors(t_codebox *x, t_symbol *, long, t_atom *)
{
    for (auto &[view, c] : *x->views)
        c->getTextEditor().getAnnotationComponent().clearAnnotations();
    // The list is replaced, not left null, because seterror appends to it without a test. The
    // annotations hold their own copies of the texts and do not depend on these dictionaries.
    object_free(x->errors);
    x->errors = linklist_new();
    return 0;
}

t_atom_long codeboxSeterror(t_codebox *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT)
        return 0;
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    if (!d || !object_classname_compare(d, cbSym("dictionary")))
        return 0;
    // The box stores a copy, so the caller may change or free its dictionary afterwards. The same
    // copy serves the present views here and later ones through addStoredErrors.
    t_dictionary *copy = dictionary_clone(d);
    if (!copy)
        return 0;
    linklist_append(x->errors, copy);
    for (auto &[view, c] : *x->views)
        annotation_component_add_annotation_to_editor(&c->getTextEditor().getAnnotationComponent(), copy);
    return 0;
}

void codeboxRepaint(t_codebox *x)
{
    for (auto &[view, c] : *x->views)
        c->repaint();
}

/* Only an editor of one of this box's components: the atom is never cast blindly. */
t_atom_long codeboxPaste(t_codebox *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    JedTextEditor *target = nullptr;
    // An object atom has to match one of this box's editors by address, else there is no target.
    // Without an object atom the first component is used.
    if (argc >= 1 && atom_gettype(argv) == ATOM_OBJECT) {
        void *given = atom_getobj(argv);
        for (auto &[view, c] : *x->views)
            if (given == &c->getTextEditor().getCodeEditor())
                target = &c->getTextEditor();
    } else if (CodeBoxComponent *c = firstComponent(x)) {
        target = &c->getTextEditor();
    }
    if (target && !target->getCodeEditor().isReadOnly())
        target->handlePaste();
    // The result tells whether an editor was found, not whether text went in: a read-only editor
    // takes no paste but still gives 1.
    if (rv)
        atom_setlong(rv, target ? 1 : 0);
    return 0;
}

void codeboxCancopyForview(t_codebox *x, t_object *view, long *flag)
{
    CodeBoxComponent *c = componentOf(x, view);
    if (flag)
        *flag = c && c->getTextEditor().getCodeEditor().isHighlightActive() ? 1 : 0;
}

void codeboxCopyForview(t_codebox *x, t_object *view)
{
    if (CodeBoxComponent *c = componentOf(x, view))
        c->getTextEditor().getCodeEditor().copyToClipboard();
}

void codeboxSelectallForview(t_codebox *x, t_object *view)
{
    if (CodeBoxComponent *c = componentOf(x, view))
        c->getTextEditor().getCodeEditor().selectAll();
}

/* Positions from the document's start: (start line, start index, end line, end index). */
t_atom_long codeboxHighlightRange(t_codebox *x, t_symbol *, long argc, t_atom *argv)
{
    // Takes exactly four integer atoms; a single float among them makes the whole message void.
    if (argc != 4 || !argv)
        return 0;
    for (long i = 0; i < 4; ++i)
        if (atom_gettype(argv + i) != ATOM_LONG)
            return 0;
    CodeBoxComponent *c = firstComponent(x);
    if (!c)
        return 0;
    // Limits each position to what an int can hold, so -5 becomes 0 and a value above the int
    // maximum becomes 2147483647 instead of being cut to some other number.
    const auto clamped = [](const t_atom *a) {
        return static_cast<int>(std::clamp<t_atom_long>(atom_getlong(a), 0, std::numeric_limits<int>::max()));
    };
    c->getTextEditor().getCodeEditor().addHighlightRange(clamped(argv), clamped(argv + 1), clamped(argv + 2),
                                                         clamped(argv + 3));
    return 0;
}

void codeboxClearHighlights(t_codebox *x)
{
    for (auto &[view, c] : *x->views)
        c->getTextEditor().getCodeEditor().clearHighlightRanges();
}

/* The view's wheel over the box, given to that view's editor, which scrolls its text. */
void codeboxMousewheeldirect(t_codebox *x, t_object *view, const juce::MouseEvent *e, double dx, double dy)
{
    CodeBoxComponent *c = componentOf(x, view);
    if (!c || !e || (dx == 0 && dy == 0))
        return;
    JedCodeEditorComponent &code = c->getTextEditor().getCodeEditor();
    // Zero-initialised, so the flags beside the two deltas are false and not indeterminate.
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = static_cast<float>(dx);
    wheel.deltaY = static_cast<float>(dy);
    code.mouseWheelMove(e->getEventRelativeTo(&code), wheel);
}

/* The point comes by value, in box coordinates, as the view sends it. */
t_atom_long codeboxWantsunlocked(t_codebox *x, t_object *view, t_pt point, long)
{
    t_rect r{0, 0, 0, 0};
    if (jbox_get_rect_for_view(&x->b_box.b_ob, view, &r) != ZOV_ERR_NONE)
        return 0;
    // The strips of 16 at top and bottom and the side margins stay with the box, so that it can be
    // dragged there. With margin 4 and a size of 200 by 100, the editor gets x above 4 and below
    // 196, and y from 16 up to but not including 84.
    return point.y >= 16 && point.y < r.height - 16 && point.x > x->margin && point.x < r.width - x->margin;
}

t_atom_long codeboxContinuousFocus(t_codebox *) { return 1; }

/* ---- attributes ---- */

t_zov_err setMargin(t_codebox *x, t_object *, long argc, t_atom *argv)
{
    // An unchanged value returns early and saves the layout of every view.
    if (argc < 1 || !argv || atom_getlong(argv) == x->margin)
        return ZOV_ERR_NONE;
    // Stored without zoom; the component multiplies it by its own zoom in resized.
    x->margin = atom_getlong(argv);
    for (auto &[view, c] : *x->views) {
        c->setMargin(x->margin);
        c->resized();
    }
    return ZOV_ERR_NONE;
}

t_zov_err setInsidebar(t_codebox *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_NONE;
    // Reduced to 0 or 1 before comparing, so going from 1 to 5 counts as no change.
    const t_atom_long inside = atom_getlong(argv) != 0;
    if (inside == x->insidebar)
        return ZOV_ERR_NONE;
    x->insidebar = inside;
    for (auto &[view, c] : *x->views)
        c->setInsideBar(inside != 0);
    return ZOV_ERR_NONE;
}

void *codeboxNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_codebox *>(zov::toolkitboxes::newWidgetBox(g_codebox, argc, argv, &d));
    if (!x)
        return nullptr;
    // Has to exist before attr_dictionary_process, since the setters of margin and insidebar walk
    // this list.
    x->views = new std::vector<std::pair<t_object *, CodeBoxComponent *>>();
    x->code = nullptr;
    const char *code = nullptr;
    if (d && dictionary_getstring(d, cbSym("code"), &code) == ZOV_ERR_NONE && code)
        replaceCode(x, code);
    // These defaults come before the attributes are read from the dictionary, so that saved values
    // replace them and not the other way round.
    x->syntax = cbSym(".js");
    x->margin = 4;
    x->insidebar = 0;
    x->compiletarget = nullptr;
    x->dirty = 0;
    x->drawermode = 0;
    x->textcolor = {0, 0, 0, 1};
    x->bgcolor = {0.49019607843137, 0.49803921568627, 0.51764705882353, 1};
    attr_dictionary_process(x, d);
    // Cleared again, so a value read from the dictionary does not mark a new box as changed.
    x->dirty = 0;
    jbox_ready(&x->b_box);
    x->errors = linklist_new();
    return x;
}

void codeboxFree(t_codebox *x)
{
    // Components can outlive the box, so each is told before the list goes. Their destructor,
    // mouseUp and evaluate test the box pointer before using it.
    for (auto &[view, c] : *x->views)
        c->forgetBox();
    delete x->views;
    x->views = nullptr;
    sysmem_freeptr(x->code);
    x->code = nullptr;
    jbox_free(&x->b_box);
    if (x->errors)
        object_free(x->errors);
}

// The type has to fit the handler's signature: those taking a symbol, a count and atoms pass
// ATOM_VARLIST, and paste, which also fills a result atom, passes ATOM_VARLIST_RESULT.
void addCodeboxMessage(method m, const char *name, long type = ATOM_NOTCALLABLE) { class_addmethod(g_codebox, m, name, type, 0); }

void describeColour(const char *name, const char *label, const char *category, const char *preview, const char *def)
{
    // Label and category are translated symbols and go in as such; the entries below are parsed
    // from text.
    class_attr_addattr_format(g_codebox, name, "label", cbSym("symbol"), 0, "s", gensym_tr(label));
    class_attr_addattr_format(g_codebox, name, "category", cbSym("symbol"), 0, "s", gensym_tr(category));
    class_attr_addattr_parse(g_codebox, name, "style", cbSym("symbol"), 0, "rgba");
    class_attr_addattr_parse(g_codebox, name, "preview", cbSym("symbol"), 0, preview);
    class_attr_addattr_parse(g_codebox, name, "save", cbSym("long"), 0, "1");
    class_attr_addattr_parse(g_codebox, name, "paint", cbSym("long"), 0, "1");
    // A null default adds no default entry, as for textcolor, whose starting value comes from
    // codeboxNew.
    if (def)
        class_attr_addattr_parse(g_codebox, name, "default", cbSym("atom"), 0, def);
}

} // namespace

extern "C" void codebox_initclass(void)
{
    // A second call returns here, so the class is built and registered once.
    if (g_codebox)
        return;
    g_codebox = zov::toolkitboxes::newWidgetClass("codebox", asMethod(&codeboxNew), asMethod(&codeboxFree),
                                                  sizeof(t_codebox), JBOX_FONTATTR);
    if (!g_codebox)
        return;
    addCodeboxMessage(asMethod(&codeboxNotify), "notify");
    addCodeboxMessage(asMethod(&codeboxNothing), "patcherview_vis");
    addCodeboxMessage(asMethod(&codeboxNothing), "patcherview_invis");
    addCodeboxMessage(asMethod(&codeboxNewpatcherview), "newpatcherview");
    addCodeboxMessage(asMethod(&codeboxFreepatcherview), "freepatcherview");
    addCodeboxMessage(asMethod(&codeboxCancopyForview), "cancopy_forview");
    addCodeboxMessage(asMethod(&codeboxCopyForview), "copy_forview");
    addCodeboxMessage(asMethod(&codeboxSelectallForview), "selectall_forview");
    addCodeboxMessage(asMethod(&codeboxPaste), "paste", ATOM_VARLIST_RESULT);
    class_attr_addattr_parse(g_codebox, "paste", "undocumented", cbSym("long"), 0, "1");
    addCodeboxMessage(asMethod(&codeboxUpdatecode), "updatecode");
    addCodeboxMessage(asMethod(&codeboxJsave), "jsave");
    addCodeboxMessage(asMethod(&codeboxWantsunlocked), "wantsunlockedinteraction");
    addCodeboxMessage(asMethod(&codeboxContinuousFocus), "unlockedinteraction_continuousfocus");
    addCodeboxMessage(asMethod(&codeboxNotifyzoom), "notifyzoom");
    addCodeboxMessage(asMethod(&codeboxCompile), "compile", 0);
    addCodeboxMessage(asMethod(&codeboxSetcode), "setcode");
    addCodeboxMessage(asMethod(&codeboxClearerrors), "clearerrors", ATOM_VARLIST);
    addCodeboxMessage(asMethod(&codeboxSeterror), "seterror", ATOM_VARLIST);
    addCodeboxMessage(asMethod(&codeboxRepaint), "repaint", 0);
    addCodeboxMessage(asMethod(&codeboxHighlightRange), "highlight_range", ATOM_VARLIST);
    addCodeboxMessage(asMethod(&codeboxClearHighlights), "clear_highlights", 0);
    addCodeboxMessage(asMethod(&codeboxMousewheeldirect), "mousewheeldirect");

    class_attr_addattr_parse(g_codebox, "patching_rect", "default", cbSym("atom"), 0, "0. 0. 200. 200.");
    // These attributes read and write the struct at the given offset, so each field's C type has
    // to match the type named here. The defaults repeat the values set in codeboxNew; change both
    // together.
    class_addattr(g_codebox, attr_offset_new("syntax", cbSym("symbol"), 0, nullptr, nullptr, offsetof(t_codebox, syntax)));
    class_attr_addattr_parse(g_codebox, "syntax", "default", cbSym("atom"), 0, ".js");
    class_addattr(g_codebox, attr_offset_new("margin", cbSym("long"), 0, nullptr, asMethod(&setMargin), offsetof(t_codebox, margin)));
    class_attr_addattr_parse(g_codebox, "margin", "default", cbSym("atom"), 0, "4");
    class_addattr(g_codebox, attr_offset_new("dirty", cbSym("char"), 0, nullptr, nullptr, offsetof(t_codebox, dirty)));
    class_addattr(g_codebox, attr_offset_new("insidebar", cbSym("long"), 0, nullptr, asMethod(&setInsidebar), offsetof(t_codebox, insidebar)));
    class_attr_addattr_parse(g_codebox, "insidebar", "default", cbSym("atom"), 0, "0");
    class_addattr(g_codebox, attr_offset_new("drawermode", cbSym("char"), 0, nullptr, nullptr, offsetof(t_codebox, drawermode)));
    class_attr_addattr_parse(g_codebox, "drawermode", "invisible", cbSym("long"), 0, "1");
    // Four doubles stored in a row as red, green, blue and alpha, set through the shared colour
    // setter.
    class_addattr(g_codebox, attr_offset_array_new("textcolor", cbSym("float64"), 4, 0, nullptr,
                                                   asMethod(&jgraphics_attr_setrgba), 0, offsetof(t_codebox, textcolor)));
    describeColour("textcolor", "Text Color", "Color", "text_letter", nullptr);
    class_attr_setstyle(g_codebox, "textcolor");
    class_addattr(g_codebox, attr_offset_array_new("bgcolor", cbSym("float64"), 4, 0, nullptr,
                                                   asMethod(&jgraphics_attr_setrgba), 0, offsetof(t_codebox, bgcolor)));
    describeColour("bgcolor", "Background Color", "Color", "rect_fill", "0.49019607843137 0.49803921568627 0.51764705882353 1.");
    class_attr_setstyle(g_codebox, "bgcolor");
    class_attr_stylemap(g_codebox, "bgcolor", "clearcolor");
    // Registered last, when all messages and attributes are in place.
    class_register(cbSym("box"), g_codebox);
}

namespace zov::texteditor {

namespace {

/* Looked for once, when the first component is made; the picture cache owns it. */
juce::Drawable *g_compileIcon = nullptr;
// Kept apart from the pointer, so that a failed load is not tried again for each new component.
bool g_compileIconSought = false;

} // namespace

CodeBoxComponent::CodeBoxComponent(t_codebox *b) : box(b), editor(std::make_unique<JedTextEditor>(&b->b_box.b_ob))
{
    if (!g_compileIconSought) {
        g_compileIconSought = true;
        g_compileIcon = jsvg_load_drawable(gensym("compile.svg"), nullptr);
    }
    // The font height at zoom 1, from which zoomTo scales.
    baseFontHeight = editor->getCodeEditor().getFont().getHeight();
    addAndMakeVisible(editor->getAnnotationComponent());
    editor->getCodeEditor().addJedListener(this);
}

CodeBoxComponent::~CodeBoxComponent()
{
    // The editor is a member and still exists here, so the listener can be removed.
    editor->getCodeEditor().removeJedListener(this);
    // Skipped once the box has forgotten this component or dropped its list. If the entry has
    // already been erased, the search finds nothing and the list stays as it is.
    if (box && box->views)
        box->views->erase(std::remove_if(box->views->begin(), box->views->end(),
                                         [this](const auto &entry) { return entry.second == this; }),
                          box->views->end());
}

void CodeBoxComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Margin and strips grow with the zoom: margin 4 at zoom 1.5 gives 6 at the sides and 24 at
    // top and bottom, so a component of 300 by 200 leaves 288 by 152 for the editor.
    const int m = static_cast<int>(std::lround(static_cast<double>(margin) * zoom));
    juce::Component &inner = editor->getAnnotationComponent();
    // Inside a bar there is no frame: the editor takes the full height and keeps only the side
    // margins.
    if (insideBar) {
        inner.setBounds(m, 0, std::max(0, w - 2 * m), std::max(0, h));
        return;
    }
    const int t = static_cast<int>(std::lround(16.0 * zoom));
    inner.setBounds(m, t, std::max(0, w - 2 * m), std::max(0, h - 2 * t));
}

void CodeBoxComponent::paint(juce::Graphics &g)
{
    if (insideBar)
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight()), z = zoom;
    // H is the strip height of resized plus one pixel, so the frame reaches a little under the
    // editor and rounding leaves no gap. R is the radius of the two top corners.
    const float H = 16 * z + 1, R = 10 * z;
    g.setColour(background);
    juce::Path top;
    top.startNewSubPath(0, H);
    top.lineTo(0, R);
    top.quadraticTo(0, 0, R, 0);
    top.lineTo(w - R, 0);
    top.quadraticTo(w, 0, w, R);
    top.lineTo(w, H);
    top.closeSubPath();
    g.fillPath(top);
    const float side = z * static_cast<float>(margin) + 1;
    // The sides overlap both strips by z. At zoom 1 and height 200 they run from 16 to 184, while
    // the top strip ends at 17 and the bottom one starts at 183.
    g.fillRect(0.0f, H - z, side, h - 2 * H + 2 * z);
    g.fillRect(w - side, H - z, side, h - 2 * H + 2 * z);
    g.fillRect(0.0f, h - H, w, H);
    juce::Path outline;
    outline.startNewSubPath(0, h);
    outline.lineTo(0, R);
    outline.quadraticTo(0, 0, R, 0);
    outline.lineTo(w - R, 0);
    outline.quadraticTo(w, 0, w, R);
    outline.lineTo(w, h);
    outline.closeSubPath();
    g.setColour(juce::Colours::darkgrey.withAlpha(0.7f));
    g.strokePath(outline, juce::PathStrokeType(z));
    const juce::Font title(juce::Font::getDefaultMonospacedFontName(), 12.5f * z, juce::Font::bold);
    g.setFont(title);
    g.setColour(juce::Colour(235, 234, 238));
    const juce::String text = String_tr("CodeBox");
    const int tw = title.getStringWidth(text);
    g.drawText(text, static_cast<int>(std::lround(w - tw - 5 * z)), static_cast<int>(std::lround(8 * z - 8 * z)), tw,
               static_cast<int>(std::lround(16 * z)), juce::Justification::centredLeft, false);
    // Places the icon in the middle of the bottom strip: at zoom 1, H is 17, so the icon is 10.2
    // high and has 3.4 above and below it.
    const float s = 0.8f * H, i = 0.6f * H;
    if (buttonHover) {
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        g.fillRoundedRectangle(10 * z - 2, h - s - 2, i + 4, i + 4, 6);
    }
    if (g_compileIcon)
        g_compileIcon->drawWithin(g, {10 * z, h - s, i, i}, juce::RectanglePlacement::centred, 1.0f);
    if (buttonHover && buttonPressed) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRoundedRectangle(10 * z, h - s, i, i, 0.6f);
    }
}

bool CodeBoxComponent::overButton(juce::Point<int> p) const
{
    // Uses the same numbers as paint and has to change with them. The active square is 0.8 H wide
    // and reaches the bottom edge, so it is a little larger than the icon: at zoom 1 and height
    // 200, x from 10 to 23.6 and y from 186.4 to 200.
    const float z = zoom, H = 16 * z + 1, s = 0.8f * H, h = static_cast<float>(getHeight());
    return p.x >= 10 * z && p.x <= 10 * z + s && p.y >= h - s && p.y <= h;
}

void CodeBoxComponent::mouseMove(const juce::MouseEvent &e)
{
    if (insideBar)
        return;
    const bool over = overButton(e.getPosition());
    // Repaints only when the pointer enters or leaves the button, not on every move.
    if (over != buttonHover) {
        buttonHover = over;
        repaint();
    }
}

void CodeBoxComponent::mouseExit(const juce::MouseEvent &)
{
    if (insideBar)
        return;
    buttonHover = false;
    repaint();
}

void CodeBoxComponent::mouseDown(const juce::MouseEvent &e)
{
    if (insideBar)
        return;
    // A press on the button stays here until mouseUp. A press elsewhere on the frame goes to the
    // enclosing box component, so the frame acts as part of the box.
    if (overButton(e.getPosition())) {
        buttonPressed = true;
        repaint();
        return;
    }
    if (auto *canvas = findParentComponentOfClass<zov::view::PatcherComponent>())
        canvas->grabKeyboardFocus();
    if (auto *boxComponent = findParentComponentOfClass<zov::view::BoxComponent>()) {
        // Makes the following drag and release go to the same receiver, even if the pointer passes
        // over the button meanwhile.
        forwarding = true;
        boxComponent->mouseDown(e.getEventRelativeTo(boxComponent));
    }
}

void CodeBoxComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (insideBar || !forwarding)
        return;
    if (auto *boxComponent = findParentComponentOfClass<zov::view::BoxComponent>())
        boxComponent->mouseDrag(e.getEventRelativeTo(boxComponent));
}

void CodeBoxComponent::mouseUp(const juce::MouseEvent &e)
{
    if (insideBar)
        return;
    if (forwarding) {
        // Cleared before the call, so nothing here touches the component's state after the box
        // component has handled the release.
        forwarding = false;
        if (auto *boxComponent = findParentComponentOfClass<zov::view::BoxComponent>())
            boxComponent->mouseUp(e.getEventRelativeTo(boxComponent));
        return;
    }
    const bool over = overButton(e.getPosition());
    // Compiles only if press and release were both on the button; moving off before the release
    // cancels it.
    if (over && buttonPressed && box)
        object_method(&box->b_box.b_ob, gensym("compile"));
    if (!over)
        buttonHover = false;
    buttonPressed = false;
    repaint();
}

// Sends the same message as the button, so both ways end in codeboxCompile. A component whose box
// is gone does nothing.
void CodeBoxComponent::evaluate()
{
    if (box)
        object_method(&box->b_box.b_ob, gensym("compile"));
}

void CodeBoxComponent::zoomTo(float z)
{
    JedCodeEditorComponent &code = editor->getCodeEditor();
    // Scales from the base height and not from the current one, so zooms do not add up: a base of
    // 12 gives 24 at zoom 2 and then 6 at zoom 0.5.
    code.setFont(code.getFont().withHeight(z * baseFontHeight));
    // Set before resized, which works out margin and strips from it.
    zoom = z;
    resized();
}

} // namespace zov::texteditor
