/* Share groups of a class and its aliases and copies, and the changes of their message
   lists, published so that dispatch may read them without a lock. */
#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/memory.h"
#include "object/classinternals.h"
#include "object/objects.h"

namespace zov::object {

namespace {

struct Group {
    std::vector<t_class *> members;
    std::vector<t_messlist *> retiredLists; /* replaced lists that earlier instances point into */
    std::vector<t_object *> retiredMethods; /* replaced method objects readers may still hold */
    t_atom_long capacity = 0;               /* records the current list has room for */
};

struct Groups {
    std::mutex lock; /* guards byMember and every group's vectors */
    std::unordered_map<t_class *, Group *> byMember;
};

Groups &groups()
{
    static Groups *instance = new Groups;
    return *instance;
}

std::recursive_mutex &methodsChangeLock()
{
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

/* Every member's list, constructor record (when it is the list's head) and count. */
void publishList(Group *group, t_messlist *old, t_messlist *list, t_atom_long count)
{
    for (t_class *member : group->members) {
        if (member->c_newmess == old)
            __atomic_store_n(&member->c_newmess, list, __ATOMIC_RELEASE);
        __atomic_store_n(&member->c_messlist, list, __ATOMIC_RELEASE);
        __atomic_store_n(&member->c_messcount, count, __ATOMIC_RELAXED);
    }
}

/* The group of c, made for classes that did not come from class_new (the classic install
   layer builds its own records). Called with the lock held. */
Group *groupOf(Groups &g, t_class *c)
{
    auto found = g.byMember.find(c);
    if (found != g.byMember.end())
        return found->second;
    auto *group = new Group;
    group->members.push_back(c);
    group->capacity = c->c_messcount;
    g.byMember[c] = group;
    return group;
}

} // namespace

void shareGroupStart(t_class *c)
{
    Groups &g = groups();
    std::lock_guard<std::mutex> guard(g.lock);
    groupOf(g, c);
}

void shareGroupJoin(t_class *copy)
{
    Groups &g = groups();
    std::lock_guard<std::mutex> guard(g.lock);
    /* The head names the class whose list it is: the original, or the member that took over
       when the original was freed. */
    auto *original = reinterpret_cast<t_class *>(copy->c_messlist[0].m_sym);
    Group *group = groupOf(g, original);
    group->members.push_back(copy);
    g.byMember[copy] = group;
}

bool shareGroupLeave(t_class *c)
{
    Groups &g = groups();
    std::vector<t_object *> retiredMethods;
    {
        std::lock_guard<std::mutex> guard(g.lock);
        auto found = g.byMember.find(c);
        if (found == g.byMember.end())
            return true;
        Group *group = found->second;
        g.byMember.erase(found);
        auto &members = group->members;
        members.erase(std::remove(members.begin(), members.end(), c), members.end());
        if (!members.empty()) {
            /* Instances find their class through the head: hand it to a member still alive. */
            for (t_messlist *list : group->retiredLists) {
                if (list[0].m_sym == reinterpret_cast<t_symbol *>(c))
                    list[0].m_sym = reinterpret_cast<t_symbol *>(members.front());
            }
            if (c->c_messlist[0].m_sym == reinterpret_cast<t_symbol *>(c))
                c->c_messlist[0].m_sym = reinterpret_cast<t_symbol *>(members.front());
            return false;
        }
        for (t_messlist *list : group->retiredLists)
            sysmem_freeptr(list);
        retiredMethods = std::move(group->retiredMethods);
        delete group;
    }
    for (t_object *mo : retiredMethods)
        object_free(mo);
    return true;
}

MethodsChange::MethodsChange() { methodsChangeLock().lock(); }

MethodsChange::~MethodsChange() { methodsChangeLock().unlock(); }

bool putRecord(t_class *c, const t_messlist &record, const t_messlist *replaced)
{
    Groups &g = groups();
    std::lock_guard<std::mutex> guard(g.lock);
    Group *group = groupOf(g, c);
    t_messlist *old = c->c_messlist;
    const t_atom_long count = c->c_messcount;
    if (!replaced && count + 1 <= group->capacity) {
        /* The record after the terminator is still zero: it becomes the new terminator. A
           reader stops at the first record without a name, so the name goes in last. */
        t_messlist &room = old[count - 1];
        room.m_fun = record.m_fun;
        std::copy(std::begin(record.m_type), std::end(record.m_type), room.m_type);
        __atomic_store_n(&room.m_sym, record.m_sym, __ATOMIC_RELEASE);
        for (t_class *member : group->members)
            __atomic_store_n(&member->c_messcount, count + 1, __ATOMIC_RELAXED);
        return true;
    }
    const t_atom_long newCount = replaced ? count : count + 1;
    /* Lists grow by half so that a class with many methods replaces its list rarely. */
    const t_atom_long capacity = replaced ? std::max(group->capacity, count) : newCount + newCount / 2;
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear(capacity * sizeof(t_messlist)));
    if (!list)
        return false;
    /* Everything up to the terminator; the records after it stay zero. */
    std::copy(old, old + count - 1, list);
    list[replaced ? replaced - old : count - 1] = record;
    group->capacity = capacity;
    group->retiredLists.push_back(old);
    publishList(group, old, list, newCount);
    return true;
}

void retireMethodObject(t_class *c, t_object *mo)
{
    Groups &g = groups();
    std::lock_guard<std::mutex> guard(g.lock);
    groupOf(g, c)->retiredMethods.push_back(mo);
}

} // namespace zov::object
