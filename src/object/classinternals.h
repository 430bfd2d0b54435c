/* What the object system's own files share and nothing outside them needs: the selectors it
   compares by address, the special message records, the started flag, the reading of a
   message-list head, and the share groups of classes and their copies. */
#ifndef ZOV_OBJECT_CLASSINTERNALS_H
#define ZOV_OBJECT_CLASSINTERNALS_H

#include <cstdint>
#include <cstring>

#include "object/classes.h"

namespace zov::object {

/* Methods are kept under one generic type and called with their own; casts between function
   types go through the one type the compiler treats as neutral. */
template <typename To, typename From>
inline To function_cast(From f)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

/* Selectors and keys, interned on first use (after the symbol table is up). */
struct Names {
    t_symbol *empty, *classname, *free, *anything, *list;
    t_symbol *box, *nobox, *poundP, *poundB, *poundD, *poundN;
    t_symbol *methods, *typedwrapper, *sticky_attr, *sticky_method, *adornments;
    t_symbol *name_space, *filevolume, *file, *all, *style, *parameter_enable;
    t_symbol *patcher, *p, *sendbox, *decorator, *postname, *dictionary, *new_;
    t_symbol *getvalueof, *setvalueof, *getvalueof_ext, *setvalueof_ext;
    t_symbol *getname, *getmethod, *get, *set, *usercanget, *usercanset, *getflags, *setflags;
    t_symbol *attributes, *attr_get, *attr_gettarget, *attr_getnames;
    t_symbol *attr_modified, *attr_added, *attr_deleted, *dumpout, *object_clone;
};
const Names &names();

/* Marked by obex_init: from then on classes can be registered and allocation is complete. */
bool started();
void markStarted();

/* Fills the special message records (objects.h). */
void fillSpecialRecords();

/* The 64-bit number in a record's type bytes; the head of this object system's lists holds
   OBJECT_CLASS_TAG there. */
inline uint64_t recordTag(const t_messlist *m)
{
    uint64_t tag;
    std::memcpy(&tag, m->m_type, sizeof tag);
    return tag;
}

/* The head of the list an object's header points into. */
inline const t_messlist *headOf(const t_object *x) { return x->o_messlist - 1; }

/* True for an object of a class built here (the head carries the class tag). */
inline bool isObexObject(const t_object *x) { return recordTag(headOf(x)) == OBJECT_CLASS_TAG; }

/* True for an object of the video extension (the head carries "VOR!"). */
inline bool isVideoObject(const t_object *x) { return recordTag(headOf(x)) == 0x564F5221; }

/* Header bytes of an instance of a class. */
inline size_t headerSize(const t_class *c) { return c->c_tiny ? 2 * sizeof(void *) : sizeof(t_object); }

/* Share groups: a class and the aliases and copies made from it use one message list,
   constructor record, attribute table and extra table. A change of the list updates every
   member; a list it replaces stays allocated (instances made earlier point into it, readers
   may still be walking it) until the group ends, and so do the method objects that class
   methods replace; the shared parts are freed only with the last member. */
void shareGroupStart(t_class *c);
void shareGroupJoin(t_class *copy);
/* Removes c; true when it was the last member, and the shared parts are then the caller's. */
bool shareGroupLeave(t_class *c);

/* One change of methods at a time, for every class. Dispatch takes no lock: it walks message
   lists and reads "methods" tables (read-only once the class is registered, so walked without
   the tables' locks) while a change runs, which is safe with one writer that publishes each
   step whole. Recursive: a change may lead to another on the same thread (a subclass
   inheriting, a store's notification). */
class MethodsChange {
public:
    MethodsChange();
    ~MethodsChange();
    MethodsChange(const MethodsChange &) = delete;
    MethodsChange &operator=(const MethodsChange &) = delete;
};

/* Inside a MethodsChange: puts record into c's message list in place of `replaced` (a record
   of that list), or in front of the terminator when it is null, so that a reader walking the
   list finds either the list before or the list after. An added record is written into the
   room after the terminator, its name last; a replaced one, or one for which there is no
   room, goes into a new list published whole. False without memory for it. */
bool putRecord(t_class *c, const t_messlist &record, const t_messlist *replaced);
/* A method object a class's "methods" table no longer holds, kept until the group ends: a
   reader may still be calling through its record. */
void retireMethodObject(t_class *c, t_object *mo);

/* A method object for a record, stored in the class's "methods" table; used by
   class_addmethod and to give classes made before the tables existed their method objects. */
void storeMethodObject(t_class *c, const t_messlist *record);
void fillMissingMethodObjects(t_class *c);

/* The class of method objects, made on first use (class_addmethod needs it before start-up
   registers it). */
t_class *methodObjectClass();

/* Made by obex_init: namespace symbol -> class table. False when it cannot be made. */
bool makeClassNamespaces();

/* A text made with a format, at most 2,047 characters. */
t_symbol *symbolFromFormat(const char *fmt, const char *text);

} // namespace zov::object

#endif
