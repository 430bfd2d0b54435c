/* Share groups of a class and its aliases and copies. */
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/memory.h"
#include "object/classinternals.h"

namespace zov::object {

namespace {

struct Group {
    std::vector<t_class *> members;
    std::vector<t_messlist *> retiredLists; /* replaced lists that earlier instances point into */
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
    delete group;
    return true;
}

t_messlist *growMessageList(t_class *c)
{
    Groups &g = groups();
    std::lock_guard<std::mutex> guard(g.lock);
    Group *group = groupOf(g, c);
    t_atom_long count = c->c_messcount + 1;
    if (count <= group->capacity) {
        /* The record after the terminator is still zero: it becomes the new terminator. */
        for (t_class *member : group->members)
            member->c_messcount = count;
        return c->c_messlist;
    }
    /* Lists grow by half so that a class with many methods replaces its list rarely. */
    t_atom_long capacity = count + count / 2;
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear(capacity * sizeof(t_messlist)));
    if (!list)
        return nullptr;
    group->capacity = capacity;
    /* Everything up to the terminator; the new last record stays zero as the terminator. */
    std::copy(c->c_messlist, c->c_messlist + c->c_messcount - 1, list);
    t_messlist *old = c->c_messlist;
    group->retiredLists.push_back(old);
    for (t_class *member : group->members) {
        if (member->c_newmess == old)
            member->c_newmess = list;
        member->c_messlist = list;
        member->c_messcount = count;
    }
    return list;
}

} // namespace zov::object
