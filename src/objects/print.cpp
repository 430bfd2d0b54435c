/* print: posts what it receives under its name; with "popup" on, the last text is also shown
   beside its box on the main thread.

   "postname" answers through a pointer; a plain print answers the empty symbol, so the console
   shows the class name. print posts every NaN as "nan" (glibc would write "-nan" for a negative
   one); the text of a message is cut at 2,047 bytes, a selector that fills it at a UTF-8
   character boundary. */
#include "objects/print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/outletnames.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectkit.h"
#include "objects/objectsseams.h"
#include "time/mainqueue.h"

namespace {

using namespace zov::objects;

constexpr std::size_t PRINT_TEXT_SIZE = 2048;

/* The popup's side: the window, the queue element that shows it and the text to show. The
   text is written on whatever thread prints and read on the main thread. */
struct PrintPopup {
    std::mutex lock; /* guards window, element, text */
    t_object *window = nullptr;
    t_qelem *element = nullptr;
    std::string text;
};

struct t_print {
    t_object ob;
    t_atom name;
    char popup; /* the "popup" attribute */
    PrintPopup *shown;
};

t_class *g_printClass = nullptr;

void showPopup(t_print *x)
{
    t_object *window = nullptr;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(x->shown->lock);
        window = x->shown->window;
        text = x->shown->text;
    }
    t_object *box = nullptr;
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#B"), &box);
    object_obex_lookup(x, gensym("#P"), &patcher);
    t_object *view = patcher ? objectsSeams().firstView(patcher) : nullptr;
    if (window && box && view)
        objectsSeams().popupShow(window, view, box, text.c_str());
}

void printPost(t_print *x, const char *text)
{
    object_post(&x->ob, "%s", text);
    std::lock_guard<std::mutex> guard(x->shown->lock);
    if (!x->shown->element)
        return;
    x->shown->text = text;
    qelem_set(x->shown->element);
}

/* glibc writes a NaN with its sign bit set as "-nan"; every NaN shows as "nan" here. */
bool hasNegativeNan(long argc, const t_atom *argv)
{
    return std::any_of(argv, argv + argc, [](const t_atom &a) {
        return a.a_type == ATOM_FLOAT && std::isnan(a.a_w.w_float) && std::signbit(a.a_w.w_float);
    });
}

/* The atoms as plain text into text (size bytes). */
void atomsInto(char *text, std::size_t size, long argc, t_atom *argv)
{
    text[0] = '\0';
    if (argc <= 0 || !argv || size < 1)
        return;
    std::vector<t_atom> positive;
    if (hasNegativeNan(argc, argv)) {
        positive.assign(argv, argv + argc);
        for (t_atom &a : positive) {
            if (a.a_type == ATOM_FLOAT && std::isnan(a.a_w.w_float))
                a.a_w.w_float = std::fabs(a.a_w.w_float);
        }
        argv = positive.data();
    }
    long textSize = static_cast<long>(size);
    atom_gettext(argc, argv, &textSize, &text, ATOM_GETTEXT_PLAIN_SYMBOLS);
}

void printBang(t_print *x) { printPost(x, "bang"); }

void printInt(t_print *x, t_atom_long n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    printPost(x, text);
}

void printFloat(t_print *x, double f)
{
    char text[PRINT_TEXT_SIZE];
    if (std::isnan(f))
        std::snprintf(text, sizeof text, "nan");
    else
        std::snprintf(text, sizeof text, "%f", f);
    printPost(x, text);
}

void printList(t_print *x, t_symbol *, long argc, t_atom *argv)
{
    char text[PRINT_TEXT_SIZE];
    atomsInto(text, sizeof text, argc, argv);
    printPost(x, text);
}

/* The selector, a space and the arguments, within the buffer; a selector that leaves no
   room is cut to fit, at a character boundary. */
void printAnything(t_print *x, t_symbol *s, long argc, t_atom *argv)
{
    char text[PRINT_TEXT_SIZE];
    const char *selector = s && s->s_name ? s->s_name : "";
    std::size_t length = std::strlen(selector);
    if (length >= PRINT_TEXT_SIZE - 1) {
        length = PRINT_TEXT_SIZE - 1;
        while (length > 0 && (static_cast<unsigned char>(selector[length]) & 0xC0) == 0x80)
            --length;
        std::memcpy(text, selector, length);
        text[length] = '\0';
    } else if (argc <= 0 || !argv) {
        std::memcpy(text, selector, length + 1);
    } else {
        std::memcpy(text, selector, length);
        text[length] = ' ';
        atomsInto(text + length + 1, sizeof text - length - 1, argc, argv);
    }
    printPost(x, text);
}

void printDblclick(t_print *) { post_show(); }

/* The console shows the class name for an empty answer, so plain "print" answers empty. */
void printPostname(t_print *x, t_symbol **name)
{
    if (!name)
        return;
    if (x->name.a_type == ATOM_SYMBOL)
        *name = x->name.a_w.w_sym == gensym("print") ? gensym("") : x->name.a_w.w_sym;
    else
        *name = gensym(atom_string(&x->name));
}

void printAssist(t_print *, void *, long m, long, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, " Anything to be Printed in Zov Window");
}

void releasePopup(t_print *x)
{
    t_object *window = nullptr;
    t_qelem *element = nullptr;
    {
        std::lock_guard<std::mutex> guard(x->shown->lock);
        std::swap(window, x->shown->window);
        std::swap(element, x->shown->element);
    }
    if (element)
        qelem_free(element);
    if (window)
        object_free(window);
}

t_zov_err printSetPopup(t_print *x, void *, long argc, t_atom *argv)
{
    x->popup = argc >= 1 && argv && atom_getlong(argv) != 0;
    if (!x->popup) {
        releasePopup(x);
        return ZOV_ERR_NONE;
    }
    std::lock_guard<std::mutex> guard(x->shown->lock);
    if (!x->shown->window)
        x->shown->window = objectsSeams().popupNew(&x->ob);
    if (!x->shown->element)
        x->shown->element = qelem_new(x, zov::asMethod(&showPopup));
    return ZOV_ERR_NONE;
}

void printFree(t_print *x)
{
    if (!x->shown)
        return;
    releasePopup(x);
    delete x->shown;
}

} // namespace

extern "C" void *print_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_printClass)
        return nullptr;
    if (!argv)
        argc = 0;
    auto *shown = new (std::nothrow) PrintPopup;
    auto *x = shown ? static_cast<t_print *>(object_alloc(g_printClass)) : nullptr;
    if (!x) {
        delete shown;
        return nullptr;
    }
    x->shown = shown;
    const short count = shortCount(argc);
    x->name = attr_args_offset(count, argv) >= 1 ? argv[0] : zov::symbolAtom(gensym("print"));
    attr_args_process(x, count, argv);
    return x;
}

extern "C" void print_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("print", asMethod(&print_new), asMethod(&printFree), sizeof(t_print), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&printBang), "bang", 0);
    class_addmethod(c, asMethod(&printInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&printFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&printList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&printAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&printDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&printPostname), "postname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&printAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("popup", gensym("char"), 0, nullptr, asMethod(&printSetPopup),
                                     static_cast<long>(offsetof(t_print, popup))));
    class_attr_addattr_parse(c, "popup", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "popup", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "popup", "label", gensym("symbol"), 0, "\"Popup When Message Received\"");
    class_attr_addattr_parse(c, "popup", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "popup", "category", gensym("symbol"), 0, "Behavior");
    g_printClass = registerBoxClass(c);
}
