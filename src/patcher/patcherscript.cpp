/* "script": boxes made, connected, moved, shown, hidden and removed by their scripting names.
   Names come from patches, so each is only ever a key of the named-box table; a name that is
   not there names no box. Every sub-command checks its argument kinds first and ignores a
   message that fails the check. */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxzorder.h"
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

using zov::sym;

/* The box of a name, only through the named-box table. */
t_object *named(t_jpatcher *x, const t_atom *a) { return jpatcher_getnamedbox(x, atom_getsym(a)); }

// Looks the pointer up in the patcher's box list instead of reading through it, so it also serves
// for pointers to objects that may not be boxes of this patcher. A null pointer or a patcher
// without a box list answers false.
bool isLiveBoxOf(t_jpatcher *x, void *o)
{
    return o && x->boxes && linklist_objptr2index(x->boxes, o) >= 0;
}

// Joins the atoms into one text. An empty result covers both no atoms and a failed conversion, and
// callers treat the two alike.
std::string textOf(long argc, t_atom *argv)
{
    // Size 0 and a null pointer ask atom_gettext to allocate the buffer itself, which makes this
    // function its owner: the text is copied into the string and the buffer freed.
    long size = 0;
    char *text = nullptr;
    if (argc <= 0 || !argv || atom_gettext(argc, argv, &size, &text, 0) != ZOV_ERR_NONE || !text)
        return {};
    std::string s = text;
    sysmem_freeptr(text);
    return s;
}

/* The hide-next flag for one sub-command. */
class HideNext {
public:
    // Raises the flag only when hidden is set. When it is not, a flag that was already up stays as
    // it was, and the destructor puts the earlier value back on every way out of the scope.
    HideNext(t_jpatcher *x, bool hidden) : x_(x), previous_(x->hidenext)
    {
        if (hidden)
            x_->hidenext = 1;
    }
    ~HideNext() { x_->hidenext = previous_; }

private:
    t_jpatcher *x_;
    long previous_;
};

// Sends the patcher the creation message that follows the name: in "new foo newobj 10 20" the name
// is foo, the selector is newobj and 10 20 are its arguments. The box is named only after it is
// found in this patcher.
void scriptNew(t_jpatcher *x, bool hidden, short argc, t_atom *argv)
{
    if (!jpatcher_script_validate_args(argc, argv, 2, ATOM_SYMBOL, ATOM_SYMBOL))
        return;
    t_symbol *name = atom_getsym(argv);
    void *made = nullptr;
    {
        // The lock, the #P binding and the hide flag cover just the creation message. They end
        // with this block, in reverse order, before the result is examined.
        ConstructionLock hold;
        ScopedBinding patcher(names().poundP, x);
        // The newest object is set aside and cleared so that the fallback below can only pick up
        // something made by this message, not a leftover from an earlier one. The old value is put
        // back afterwards, so nested creations don't disturb each other.
        void *previousNewest = g_zov_newest;
        g_zov_newest = nullptr;
        HideNext hide(x, hidden);
        // The first two atoms, name and selector, are taken off; the check above guarantees that
        // argc is at least 2, so the count can't go negative.
        made = typedmess(&x->ob, atom_getsym(argv + 1), static_cast<short>(argc - 2), argv + 2);
        if (!made)
            made = g_zov_newest;
        g_zov_newest = previousNewest;
    }
    // Nothing made is passed over silently. Something made that isn't in the box list is reported
    // below and left unnamed.
    if (!made)
        return;
    if (!isLiveBoxOf(x, made)) {
        object_error(&x->ob, "instantiating object via scripting: name=%s", name->s_name);
        return;
    }
    jpatcher_forceboxname(x, static_cast<t_object *>(made), name);
}

// Unlike "new", the first symbol is part of the box text, not a name: "newobject metro 500" makes
// a box from "metro 500".
void scriptNewObject(t_jpatcher *x, short argc, t_atom *argv)
{
    if (!jpatcher_script_validate_args(argc, argv, 1, ATOM_SYMBOL))
        return;
    const std::string text = textOf(argc, argv);
    if (!text.empty())
        newobject_fromboxtext(&x->ob, text.c_str());
}

// Builds one attribute string for a new object box and hands it over in a single call, so name,
// hidden state, position and text are set together. The hidden prefix becomes an attribute here
// instead of going through HideNext.
void scriptNewDefault(t_jpatcher *x, bool hidden, short argc, t_atom *argv)
{
    long rest = 0;
    bool position = false;
    // The position is optional and both coordinates must be of one kind. "foo 10 20 metro 500"
    // gives rest 3 and the text "metro 500"; "foo metro 500" gives rest 1 and the same text with
    // no position. "foo 10 20.5 metro" matches none of the forms and is ignored.
    if (jpatcher_script_validate_args(argc, argv, 4, ATOM_SYMBOL, ATOM_LONG, ATOM_LONG, ATOM_SYMBOL) ||
        jpatcher_script_validate_args(argc, argv, 4, ATOM_SYMBOL, ATOM_FLOAT, ATOM_FLOAT, ATOM_SYMBOL)) {
        position = true;
        rest = 3;
    } else if (jpatcher_script_validate_args(argc, argv, 2, ATOM_SYMBOL, ATOM_SYMBOL)) {
        rest = 1;
    } else {
        return;
    }
    // The name is written into the attribute string as it stands; only the box text further down
    // is quoted and has its quotes escaped.
    std::string attrs = "@zovclass newobj @varname ";
    attrs += atom_getsym(argv)->s_name;
    attrs += hidden ? " @hidden 1" : " @hidden 0";
    if (position) {
        char at[96];
        std::snprintf(at, sizeof at, " @patching_position %f %f", atom_getfloat(argv + 1), atom_getfloat(argv + 2));
        attrs += at;
    }
    // Skips the name and, if given, the two coordinates, so what is left is the box text alone.
    const std::string text = textOf(argc - rest, argv + rest);
    if (!text.empty()) {
        attrs += " @text \"";
        for (char c : text) {
            // A quote inside the text would end the @text value early, so it gets a backslash:
            // print "a" becomes @text "print \"a\"".
            if (c == '"')
                attrs += '\\';
            attrs += c;
        }
        attrs += '"';
    }
    if (attrs.size() > 4095)
        attrs.resize(4095);
    // The built string goes in as an argument of "%s", not as the format, because a percent sign
    // in the box text would otherwise be read as a conversion.
    newobject_sprintf(&x->ob, "%s", attrs.c_str());
}

// Serves for inlet numbers as well as outlet numbers.
long outletIndex(const t_atom *a) { return static_cast<long>(atom_getlong(a)); }

// Handles connect, connectcolor and disconnect, which share the form source, outlet, destination,
// inlet. connectcolor needs a fifth integer. The names are resolved first, and the patcher's own
// methods then receive the boxes as object atoms.
void scriptConnect(t_jpatcher *x, t_symbol *command, bool hidden, short argc, t_atom *argv)
{
    const bool colour = command == sym("connectcolor");
    const bool valid = colour ? jpatcher_script_validate_args(argc, argv, 5, ATOM_SYMBOL, ATOM_LONG, ATOM_SYMBOL,
                                                              ATOM_LONG, ATOM_LONG)
                              : jpatcher_script_validate_args(argc, argv, 4, ATOM_SYMBOL, ATOM_LONG, ATOM_SYMBOL,
                                                              ATOM_LONG);
    if (!valid)
        return;
    t_object *source = named(x, argv);
    t_object *destination = named(x, argv + 2);
    const long outlet = outletIndex(argv + 1), inlet = outletIndex(argv + 3);
    // Disconnecting leaves before the connectability test below, which is about making a new
    // connection. The outlet is notified only once the line has really gone.
    if (command == sym("disconnect")) {
        t_atom ends[4] = {zov::objectAtom(source), argv[1], zov::objectAtom(destination), argv[3]};
        if (source && destination && jpatcher_disconnect(x, sym("disconnect"), 4, ends) == ZOV_ERR_NONE) {
            if (void *o = jbox_getoutlet(reinterpret_cast<t_jbox *>(source), outlet))
                outlet_notify(static_cast<t_outlet *>(o));
        } else {
            object_error(&x->ob, "script disconnect: connection not found");
        }
        return;
    }
    // Negative port numbers and missing boxes are caught first, so the connectability test is
    // never called with a null box.
    if (outlet < 0 || inlet < 0 || !source || !destination ||
        !jbox_outletcanconnecttoinlet(reinterpret_cast<t_jbox *>(destination), reinterpret_cast<t_jbox *>(source),
                                      outlet, inlet)) {
        // A refused connection that already exists is no error, so repeating the same connect
        // stays quiet. The null tests come first because the line lookup needs both boxes.
        if (!source || !destination || !jpatcher_getpatchline(x, source, outlet, destination, inlet))
            post("script connect: can't make connection (%s %ld -> %s %ld)", atom_getsym(argv)->s_name, outlet,
                 atom_getsym(argv + 2)->s_name, inlet);
        return;
    }
    // The fifth atom counts only when count is 5. A plain connect sends four atoms, a hidden one
    // sends five ending in -1, and connectcolor sends five ending in its colour, which takes
    // precedence over the hidden form.
    t_atom ends[5] = {zov::objectAtom(source), argv[1], zov::objectAtom(destination), argv[3], zov::longAtom(-1)};
    long count = 4;
    if (colour) {
        ends[4] = argv[4];
        count = 5;
    } else if (hidden) {
        count = 5;
    }
    // Cleared so that a line left from an earlier connect can't pass for success; the test after
    // the call needs a freshly set lastline and a line found between these very ports.
    x->lastline = nullptr;
    jpatcher_connect(x, sym("connect"), count, ends);
    if (!x->lastline || !jpatcher_getpatchline(x, source, outlet, destination, inlet))
        return;
    // A missing outlet is reported for connect only; connectcolor passes over it.
    void *o = jbox_getoutlet(reinterpret_cast<t_jbox *>(source), outlet);
    if (o)
        outlet_notify(static_cast<t_outlet *>(o));
    else if (!colour)
        object_error(&x->ob, "script connect: NULL outlet returned");
}

// Sets the position in the patching rectangle; the size is not passed and no other rectangle is
// named.
void moveTo(t_object *box, double x, double y)
{
    t_pt p{x, y};
    jbox_set_patching_position(box, &p);
}

// Sends the patcher the message after the name, collects the boxes it made through the new-object
// log, and gives them as a dictionary to the patcher's replace method together with the old box.
// If the message makes no box, the old one keeps its name and place.
void scriptReplace(t_jpatcher *x, short argc, t_atom *argv)
{
    if (!jpatcher_script_validate_args(argc, argv, 2, ATOM_SYMBOL, ATOM_SYMBOL))
        return;
    t_symbol *name = atom_getsym(argv);
    t_object *old = jpatcher_getnamedbox(x, name);
    if (!old)
        return;
    // A log may already be running for an outer operation. Only the call that started the log ends
    // it, otherwise the outer operation would lose its record.
    const bool opened = !x->newboxes;
    if (opened)
        jpatcher_beginlognewobjects(x);
    t_atom result;
    atom_setobj(&result, nullptr);
    object_method_typed(x, atom_getsym(argv + 1), argc - 2, argv + 2, &result);
    long count = 0;
    t_atom *logged = nullptr;
    // The list comes back as an allocated atom array, which is freed below whether or not it held
    // a usable box.
    if (jpatcher_getnewobjects(x, &count, &logged) == 0 && count > 0 && logged) {
        std::vector<t_object *> boxes;
        // The message may have removed boxes it had just made, so only those still in the patcher
        // are kept.
        for (long i = 0; i < count; ++i)
            if (auto *b = static_cast<t_object *>(atom_getobj(logged + i)); isLiveBoxOf(x, b))
                boxes.push_back(b);
        if (!boxes.empty()) {
            // The name leaves the old box before the new one takes it, so two boxes never hold it
            // at once. Both steps come before the dictionary is filled, so it is written from a
            // box that already has the name.
            jbox_set_varname(old, names().empty);
            jbox_set_varname(boxes[0], name);
            t_dictionary *d = dictionary_new();
            // Must come before the first new box is deleted, since that box is one of those being
            // written. From here on its description lives in the dictionary.
            jpatcher_appendboxestodictionary(x, d, static_cast<long>(boxes.size()), boxes.data());
            jpatcher_deleteobj(x, boxes[0]);
            t_atom args[2] = {zov::objectAtom(d), zov::objectAtom(old)};
            jpatcher_replace(x, sym("replace"), 2, args);
            // The dictionary was made here and is released here once the replace method has
            // returned.
            object_free(d);
        }
    }
    if (logged)
        sysmem_freeptr(logged);
    if (opened)
        jpatcher_endlognewobjects(x);
}

// Places a box relative to another one: box name, reference name, a flag, then the x and y
// offsets. With a reference at 100, 50 sized 80 by 20 and offsets 10 and 5, flag 0 gives 110, 55
// and any other flag gives 190, 75, measured from the bottom right corner.
void scriptOffsetFrom(t_jpatcher *x, short argc, t_atom *argv)
{
    if (!jpatcher_script_validate_args(argc, argv, 5, ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG, ATOM_LONG, ATOM_LONG))
        return;
    t_object *box = named(x, argv), *reference = named(x, argv + 1);
    if (!box || !reference)
        return;
    t_rect r;
    if (jbox_get_patching_rect(reference, &r) != ZOV_ERR_NONE)
        return;
    double px = r.x + static_cast<double>(atom_getlong(argv + 3));
    double py = r.y + static_cast<double>(atom_getlong(argv + 4));
    if (atom_getlong(argv + 2) != 0) {
        px += r.width;
        py += r.height;
    }
    moveTo(box, px, py);
}

/* The sub-commands that take a name and act on its box. */
void scriptOnBox(t_jpatcher *x, t_symbol *command, short argc, t_atom *argv)
{
    // Worked out once for the three geometry commands; the others make their own looser check
    // further down.
    const bool twoInts = jpatcher_script_validate_args(argc, argv, 3, ATOM_SYMBOL, ATOM_LONG, ATOM_LONG);
    if (command == sym("move") || command == sym("offset") || command == sym("size")) {
        if (!twoInts)
            return;
        t_object *box = named(x, argv);
        if (!box)
            return;
        // For a box at 30, 40 the arguments 10 5 mean position 10, 5 for move, position 40, 45 for
        // offset, and a size of 10 by 5 for size.
        const double a = static_cast<double>(atom_getlong(argv + 1)), b = static_cast<double>(atom_getlong(argv + 2));
        if (command == sym("size")) {
            t_size s{a, b};
            jbox_set_patching_size(box, &s);
        } else if (command == sym("move")) {
            moveTo(box, a, b);
        } else {
            t_rect r;
            jbox_getrect(reinterpret_cast<t_jbox *>(box), sym("patching_rect"), &r);
            r.x += a;
            r.y += b;
            jbox_set_rect_for_sym(box, sym("patching_rect"), &r);
        }
        return;
    }
    if (command == sym("background")) {
        if (jpatcher_script_validate_args(argc, argv, 2, ATOM_SYMBOL, ATOM_LONG))
            if (t_object *box = named(x, argv))
                jbox_set_background(box, atom_getlong(argv + 1) != 0);
        return;
    }
    // The remaining commands need just a name. A command that matches none of the branches below
    // ends here without effect.
    if (!jpatcher_script_validate_args(argc, argv, 1, ATOM_SYMBOL))
        return;
    t_object *box = named(x, argv);
    if (!box)
        return;
    // The name is cleared first, while the box still exists; after the deletion the pointer must
    // not be used again.
    if (command == sym("delete")) {
        jbox_set_varname(box, names().empty);
        jpatcher_deleteobj(x, box);
    } else if (command == sym("send") || command == sym("sendbox")) {
        if (argc < 2)
            return;
        // send goes to the object inside the box, sendbox to the box itself. A box without an
        // inner object receives the message in both cases.
        t_object *target = box;
        if (command == sym("send"))
            if (t_object *o = jbox_get_object(box))
                target = o;
        jpatcher_sendmessage(target, static_cast<short>(argc - 1), argv + 1);
    } else if (command == sym("hide") || command == sym("show")) {
        jbox_set_hidden(box, command == sym("hide") ? 1 : 0);
    } else if (command == sym("ignoreclick") || command == sym("respondtoclick")) {
        jbox_set_ignoreclick(box, command == sym("ignoreclick") ? 1 : 0);
    } else if (command == sym("bringtofront")) {
        jbox_bringtofront(reinterpret_cast<t_jbox *>(box));
    } else if (command == sym("sendtoback")) {
        jbox_sendtoback(reinterpret_cast<t_jbox *>(box));
    }
}

} // namespace

extern "C" {

// Checks the first n atoms against n type constants, which are read as int, so a caller must pass
// exactly n of them. Extra atoms are accepted, and kinds are not converted: "foo 10 20.5" fails a
// check for symbol, long, long.
long jpatcher_script_validate_args(long argc, t_atom *argv, long n, ...)
{
    // Comes before the loop so that no atom past argc is read. With n of 0 a null argv is allowed.
    if (argc < n || (n > 0 && !argv))
        return 0;
    va_list types;
    va_start(types, n);
    long ok = 1;
    for (long i = 0; i < n; ++i)
        if (atom_gettype(argv + i) != va_arg(types, int))
            ok = 0;
    va_end(types);
    return ok;
}

// Turns an atom list into a typed message by its first atom: "set 5" sends set with 5, a lone 5
// sends int, a lone 5.0 sends float, and "5 6" sends list with both numbers. A list starting with
// another kind is dropped.
void jpatcher_sendmessage(t_object *target, short argc, t_atom *argv)
{
    if (!target || argc < 1 || !argv)
        return;
    switch (atom_gettype(argv)) {
    case ATOM_SYMBOL:
        typedmess(target, atom_getsym(argv), static_cast<short>(argc - 1), argv + 1);
        break;
    case ATOM_LONG:
        typedmess(target, argc == 1 ? sym("int") : sym("list"), argc, argv);
        break;
    case ATOM_FLOAT:
        typedmess(target, argc == 1 ? sym("float") : sym("list"), argc, argv);
        break;
    default:
        break;
    }
}

// Takes off the command word and an optional "hidden" before it, then passes the remaining atoms
// on. In "hidden connect a 0 b 0" the command is connect and argv starts at a.
void jpatcher_script(t_jpatcher *x, t_symbol *, short argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *command = atom_getsym(argv);
    bool hidden = false;
    if (command == sym("hidden")) {
        if (argc < 2 || atom_gettype(argv + 1) != ATOM_SYMBOL)
            return;
        command = atom_getsym(argv + 1);
        hidden = true;
        argv += 2;
        argc = static_cast<short>(argc - 2);
    } else {
        ++argv;
        argc = static_cast<short>(argc - 1);
    }
    if (command == sym("new"))
        scriptNew(x, hidden, argc, argv);
    else if (command == sym("newobject"))
        scriptNewObject(x, argc, argv);
    else if (command == sym("newdefault"))
        scriptNewDefault(x, hidden, argc, argv);
    else if (command == sym("class")) {
        // The first atom is the scripting name and the rest describe the box to find, so the
        // lookup starts one atom later. The name is given only when a box is found.
        if (jpatcher_script_validate_args(argc, argv, 2, ATOM_SYMBOL, ATOM_SYMBOL))
            if (t_object *box = jpatcher_classintobox(x, argc - 1, argv + 1))
                jpatcher_forceboxname(x, box, atom_getsym(argv));
    } else if (command == sym("nth")) {
        // Passes exactly two atoms, the symbol and the number; anything after them is ignored.
        if (jpatcher_script_validate_args(argc, argv, 3, ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG))
            if (t_object *box = jpatcher_nthintobox(x, 2, argv + 1))
                jpatcher_forceboxname(x, box, atom_getsym(argv));
    } else if (command == sym("connect") || command == sym("connectcolor") || command == sym("disconnect"))
        scriptConnect(x, command, hidden, argc, argv);
    else if (command == sym("replace"))
        scriptReplace(x, argc, argv);
    else if (command == sym("offsetfrom"))
        scriptOffsetFrom(x, argc, argv);
    else {
        // The flag is raised only for the commands handled here. scriptNew raises it itself,
        // scriptNewDefault writes an attribute, and scriptConnect adds a fifth atom.
        HideNext hide(x, hidden);
        scriptOnBox(x, command, argc, argv);
    }
}

} // extern "C"
