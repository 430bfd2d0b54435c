/* The canvas's cords: one PatchlineComponent per cord from the cord's "newobject" to its
   "free", their visibility by lock and presentation, the hidden-cord query and the cord search
   under a point. A cord freed on another thread keeps its memory until its "free" has reached
   the views, so a cord is read here until then. */
#include <algorithm>
#include <string>
#include <unordered_set>

#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "toolkit/fadeout.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/canvaslisteners.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

// The first three messages are handled before the lookup because their handlers do their own and
// have work to do even when the cord has no component. The remaining messages are dropped for such
// a cord, and a null symbol matches none of them.
void PatcherComponent::linenotify(t_symbol *what, t_object *cord)
{
    const std::string w = what ? what->s_name : "";
    if (w == "newobject") {
        linenotify_newobject(cord);
        return;
    }
    if (w == "free") {
        linenotify_free(cord);
        return;
    }
    if (w == "hidden") {
        linenotify_hidden(cord);
        return;
    }
    PatchlineComponent *c = lineComponentFromLine(cord);
    if (!c)
        return;
    if (w == "linechanged") {
        c->notify_linechanged();
        if (c->isSelected())
            qelem_set(cordHandlesQelem);
        scheduleBoundsUpdate();
    } else if (w == "color") {
        c->repaint();
    } else if (w == "addwiretap" || w == "removewiretap") {
        c->updateBadge();
    }
}

void PatcherComponent::linenotify_newobject(t_object *cord)
{
    // A repeated "newobject" is ignored, which keeps one component per cord.
    if (lineComponentFromLine(cord))
        return;
    auto *c = new PatchlineComponent(this, cord);
    // The map entry must exist before linenotify_hidden runs, since that finds the component
    // through it. The child is added invisible and is shown there only if the cord should be seen.
    lineComponentsByLine[cord] = c;
    lineComponents.push_back(c);
    cordLayer->addChildComponent(c);
    linenotify_hidden(cord);
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_hidden(t_object *cord)
{
    if (PatchlineComponent *c = lineComponentFromLine(cord)) {
        // Presentation hides every cord, while the cord's own flag counts only in a locked view,
        // so a hidden cord can still be seen and edited when unlocked.
        const bool hidden = getPresentation() || (getLocked() && jpatchline_get_hidden(cord));
        if (hidden) {
            c->setVisible(false);
        } else {
            // Bounds are not refreshed here while a cord is hidden, so they are brought up to date
            // before it appears.
            c->updateComponentBounds();
            c->setVisible(true);
        }
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_free(t_object *cord)
{
    // Done before the lookup, so a cord that never got a component is forgotten too.
    forgetPendingLine(cord);
    PatchlineComponent *c = lineComponentFromLine(cord);
    if (!c) {
        scheduleBoundsUpdate();
        return;
    }
    // Everything that may refer to the component lets go of it before the delete: mouse tracking,
    // listeners, selection, both containers and the handles. The fade-out comes while the
    // component still exists and is in place.
    if (mouseNearComponent.getComponent() == c)
        updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
    tellListenersFreeingLine(c);
    toolkit::fadeOutWhereShown(zoomController->getAnimator(), *c, s_boxfadetime);
    selectedLines.deselect(c);
    lineComponents.erase(std::remove(lineComponents.begin(), lineComponents.end(), c), lineComponents.end());
    lineComponentsByLine.erase(cord);
    // Reads the cord's own memory for its two end boxes; either may be null or lack a component,
    // and is then skipped.
    auto *x = reinterpret_cast<t_jpatchline *>(cord);
    for (t_jbox *b : {x->box1, x->box2})
        if (BoxComponent *bc = b ? boxComponentFromBox(reinterpret_cast<t_object *>(b)) : nullptr)
            bc->repaint();
    releasePatchlineHandleComponentLine(c);
    delete c;
    scheduleBoundsUpdate();
}

PatchlineComponent *PatcherComponent::lineComponentFromLine(t_object *cord) const
{
    // Uses find because indexing the map would add a null entry for an unknown cord.
    auto it = lineComponentsByLine.find(cord);
    return it == lineComponentsByLine.end() ? nullptr : it->second;
}

void PatcherComponent::deleteLineComponents()
{
    // The selection is emptied first so that it holds no pointer to a deleted component. Deletion
    // then runs from newest to oldest, without the listener calls or fades of linenotify_free.
    selectedLines.deselectAll();
    for (auto it = lineComponents.rbegin(); it != lineComponents.rend(); ++it)
        delete *it;
    lineComponents.clear();
    lineComponentsByLine.clear();
}

void PatcherComponent::updateLineVisibility()
{
    for (PatchlineComponent *c : lineComponents)
        linenotify_hidden(c->cord);
}

// An empty list is reported as an error, with count 0 and a null array. On success the array comes
// from sysmem_newptr and passes to the caller, who must free it.
t_zov_err newObjectAtoms(const std::vector<t_object *> &objects, long *count, t_atom **atoms)
{
    if (!count || !atoms)
        return ZOV_ERR_GENERIC;
    *count = 0;
    *atoms = nullptr;
    if (objects.empty())
        return ZOV_ERR_GENERIC;
    auto *out = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(objects.size() * sizeof(t_atom))));
    if (!out)
        return ZOV_ERR_GENERIC;
    for (size_t i = 0; i < objects.size(); ++i)
        atom_setobj(out + i, objects[i]);
    *count = static_cast<long>(objects.size());
    *atoms = out;
    return ZOV_ERR_NONE;
}

t_zov_err PatcherComponent::getHiddenLines(long *count, t_atom **atoms)
{
    std::vector<t_object *> hidden;
    // Asks the cord's flag rather than the component's visibility, so cords out of sight merely
    // because of presentation are not listed.
    for (PatchlineComponent *c : lineComponents)
        if (jpatchline_get_hidden(c->cord))
            hidden.push_back(c->cord);
    return newObjectAtoms(hidden, count, atoms);
}

/* The objects are copied first: setting "hidden" notifies the views, which may add or take
   components while the walk runs. */
void setHiddenAmong(const std::vector<t_object *> &objects, long n, t_atom *argv)
{
    std::unordered_set<t_object *> wanted;
    for (long i = 0; argv && i < n; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJECT)
            wanted.insert(static_cast<t_object *>(atom_getobj(argv + i)));
    t_symbol *hidden = gensym("hidden");
    // Every object is written, not just the listed ones: for cords A, B and C with only B passed,
    // B becomes hidden and A and C are shown. A null or empty list therefore clears the flag on
    // all of them, and listed objects that are not in the set are ignored.
    for (t_object *o : objects)
        object_attr_setchar(o, hidden, wanted.count(o) ? 1 : 0);
}

t_zov_err PatcherComponent::setHiddenLines(long n, t_atom *argv)
{
    std::vector<t_object *> cords;
    for (PatchlineComponent *c : lineComponents)
        cords.push_back(c->cord);
    setHiddenAmong(cords, n, argv);
    return ZOV_ERR_NONE;
}

} // namespace zov::view
