/* A headless stand-in for the text editor window "jed" until the editor windows exist: it keeps
   the text it is given and, asked to close, asks its owner "okclose" (code 4 keeps it open) and
   then tells it "edclose" before it goes. */
#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/dictobj.h"

namespace {

// Holds a piece of text for an owner object and settles with that owner whether it may close.
// jedNew takes the owner from its first argument, settext and gettext copy the text in and out so
// that neither side shares a buffer, and wclose runs the closing exchange and frees the object.
// The remaining fields are plain storage reached through attributes.
struct t_jed {
    t_object ob;
    t_object *owner;
    char *text;
    t_symbol *title;
    t_atom_long scratch;
    t_atom_long visible;
    t_object *wind; /* no window headless */
};

t_class *g_jedClass = nullptr;

void *jedNew(t_symbol *, long argc, t_atom *argv)
{
    if (!g_jedClass)
        return nullptr;
    auto *x = static_cast<t_jed *>(object_alloc(g_jedClass));
    if (x && argc >= 1 && argv && argv[0].a_type == ATOM_OBJECT)
        x->owner = argv[0].a_w.w_obj;
    return x;
}

// Serves both as the class's free method and as the step that drops the old text in jedSettext.
// Clearing the pointer keeps a second call from freeing the same block.
void jedFree(t_jed *x)
{
    if (x->text)
        sysmem_freeptr(x->text);
    x->text = nullptr;
}

void jedSettext(t_jed *x, const char *text, t_symbol *)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The copy is made before the old text is freed, so a failed allocation keeps the old text. A
    // null text is stored as a single terminating byte.
    char *copy = sysmem_newptr(length + 1);
    if (!copy)
        return;
    std::memcpy(copy, text ? text : "", length + 1);
    jedFree(x);
    x->text = copy;
}

/* A copy of the text the caller frees with sysmem_freeptr. */
void jedGettext(t_jed *x, long *size, char **text)
{
    if (!text)
        return;
    const char *kept = x->text ? x->text : "";
    const size_t length = std::strlen(kept);
    *text = sysmem_newptr(length + 1);
    if (*text)
        std::memcpy(*text, kept, length + 1);
    // The size leaves out the terminator: for abc, four bytes are allocated and 3 is reported. A
    // failed allocation gives a null text and size 0.
    if (size)
        *size = *text ? static_cast<long>(length) : 0;
}

void jedWclose(t_jed *x)
{
    // Starts at 0, so an owner that leaves the code alone lets the close go on.
    short code = 0;
    char prompt[1] = "";
    if (x->owner)
        object_method(x->owner, gensym("okclose"), prompt, &code);
    if (code == 4)
        return;
    // Sent while the editor still exists; nothing may touch x after object_free.
    if (x->owner)
        object_method(x->owner, gensym("edclose"));
    object_free(x);
}

} // namespace

extern "C" void jed_initclass(void)
{
    using zov::asMethod;
    if (g_jedClass || class_findbyname(gensym("nobox"), gensym("jed")))
        return;
    t_class *c = class_new("jed", asMethod(&jedNew), asMethod(&jedFree), sizeof(t_jed), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jedSettext), "settext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jedGettext), "gettext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jedWclose), "wclose", 0);
    // An offset attribute works on the struct field itself, so its type name must match the field
    // at that offset.
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jed, title))));
    class_addattr(c, attr_offset_new("scratch", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jed, scratch))));
    class_addattr(c, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jed, visible))));
    class_addattr(c, attr_offset_new("wind", gensym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jed, wind))));
    class_register(gensym("nobox"), c);
    g_jedClass = c;
}
