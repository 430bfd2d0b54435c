/*
 * Turns toolkit callbacks for drags inside the program and for files from outside into messages to
 * one receiver object. Both kinds first resolve to a drag object, by its text or by the file list,
 * and then share the same enter, move and ask steps. The actions the receiver adds to that drag
 * while being asked decide the drop: with none it gets "dragfail", otherwise "dragdrop". Resolving
 * a drag also refreshes the receiver and reference, so it has to come before any message is sent.
 */
#include "toolkit/dragrecipient.h"

#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "toolkit/dragitems.h"
#include "zov/objects.h"

namespace zov::toolkit {
namespace {

// Message arguments travel as pointer-sized words. Widening through the signed integer keeps a
// negative coordinate, such as -5 left of the component, negative when the receiver narrows it
// back.
void *toWord(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }

/* Whether the receiver answers the message at all: a receiver that does not is sent nothing. */
bool understands(t_object *o, const char *selector)
{
    return zov::toolkit::understands(o, gensym(selector));
}

/* A drag message, sent only when understood. */
template <typename... Args>
void send(t_object *o, const char *selector, Args... args)
{
    if (understands(o, selector))
        object_method(o, gensym(selector), args...);
}

long answer(void *r) { return static_cast<long>(reinterpret_cast<t_ptr_int>(r)); }

void clearClue()
{
    if (dropSeams().clearClue)
        dropSeams().clearClue();
}

std::vector<std::string> pathsOf(const juce::StringArray &files)
{
    std::vector<std::string> out;
    for (const juce::String &f : files)
        out.emplace_back(f.toStdString());
    return out;
}

} // namespace

bool DragRecipient::hasReceiver()
{
    // Only a non-null receiver is kept, so a null answer is asked for again on the next callback.
    // The reference is fetched anew each time.
    if (!receiver)
        receiver = getDragReceiver();
    if (!receiver)
        return false;
    reference = getDragReference();
    return true;
}

t_jdrag *DragRecipient::getDrag(const juce::String &description)
{
    if (!hasReceiver())
        return nullptr;
    return jdrag_fromstring(description.toRawUTF8());
}

// "couldacceptdrag" is a second chance, sent only after "acceptsdrag" answered zero. Either one
// answering non-zero makes the drag accepted.
bool DragRecipient::ask(t_jdrag *drag)
{
    if (!understands(receiver, "acceptsdrag"))
        return false;
    if (answer(object_method(receiver, gensym("acceptsdrag"), drag, reference)))
        return true;
    return understands(receiver, "couldacceptdrag") &&
           answer(object_method(receiver, gensym("couldacceptdrag"), drag, reference)) != 0;
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails &details)
{
    t_jdrag *drag = getDrag(details.description.toString());
    // Tested before the actions are cleared, so a receiver that cannot be asked leaves the drag's
    // actions as they were.
    if (!drag || !understands(receiver, "acceptsdrag"))
        return false;
    jdrag_clearactions(&drag->ob);
    return ask(drag);
}

void DragRecipient::enter(t_jdrag *drag, juce::Component *source, int x, int y)
{
    if (!drag)
        return;
    send(receiver, "dragenter", drag, reference, source, toWord(x), toWord(y));
    // Hovering is worth polling only while nothing is offered: with 0 actions the timer starts,
    // with 2 it does not.
    if (drag == currentDrag() && jdrag_actioncount(&drag->ob) == 0) {
        hoverDrag = drag;
        hoverSource = source;
        startTimer(hoverIntervalMs);
    }
}

void DragRecipient::dragEnter(const juce::String &description, juce::Component *source, int x, int y)
{
    enter(getDrag(description), source, x, y);
}

void DragRecipient::moveStep(t_jdrag *drag, juce::Component *source, int x, int y)
{
    // Stays 0 when the receiver does not understand "dragmove" or leaves it alone, and then the
    // present actions stand. A non-zero value drops them and asks again, but only for the current
    // drag.
    long changed = 0;
    send(receiver, "dragmove", drag, reference, source, toWord(x), toWord(y), &changed);
    if (changed && drag == currentDrag()) {
        jdrag_clearactions(&drag->ob);
        ask(drag);
    }
}

void DragRecipient::dragMove(const juce::String &description, juce::Component *source, int x, int y)
{
    if (t_jdrag *drag = getDrag(description))
        moveStep(drag, source, x, y);
}

void DragRecipient::timerCallback()
{
    // The kept pointer is only compared here, not followed, so a drag that has been replaced ends
    // the timer without being touched.
    if (!hoverDrag || hoverDrag != currentDrag() || !receiver) {
        stopTimer();
        return;
    }
    int x = 0, y = 0;
    dropSeams().mousePosition(&x, &y);
    juce::Point<int> p(x, y);
    // The mouse comes in screen coordinates, while "dragmove" takes a point local to the
    // component.
    if (recipientComponent)
        p = recipientComponent->getLocalPoint(nullptr, p);
    moveStep(hoverDrag, hoverSource.getComponent(), p.x, p.y);
}

void DragRecipient::dragExit(const juce::String &description, juce::Component *source)
{
    // Hovering ends before the description is resolved, so the timer stops even when the text no
    // longer names a drag.
    stopTimer();
    hoverDrag = nullptr;
    t_jdrag *drag = getDrag(description);
    if (!drag)
        return;
    send(receiver, "dragexit", drag, reference, source);
    clearClue();
}

juce::Point<int> DragRecipient::toScreen(int x, int y) const
{
    return recipientComponent ? recipientComponent->localPointToGlobal(juce::Point<int>(x, y)) : juce::Point<int>(x, y);
}

void DragRecipient::dropped(const juce::String &description, juce::Component *source, int x, int y)
{
    stopTimer();
    hoverDrag = nullptr;
    t_jdrag *drag = getDrag(description);
    if (!drag)
        return;
    if (jdrag_actioncount(&drag->ob) > 0) {
        if (recipientComponent) {
            // The drag gets the screen point and the message the local one: a drop at (10, 20) in
            // a component at (300, 400) on the screen stores (310, 420) but sends (10, 20).
            // Without a component the stored point is left unchanged.
            const juce::Point<int> g = toScreen(x, y);
            drag->globalX = g.x;
            drag->globalY = g.y;
        }
        send(receiver, "dragdrop", drag, reference, source, toWord(x), toWord(y));
    } else {
        send(receiver, "dragfail", drag, reference, nullptr, nullptr, nullptr);
    }
}

void DragRecipient::itemDragEnter(const SourceDetails &d)
{
    dragEnter(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}

void DragRecipient::itemDragMove(const SourceDetails &d)
{
    dragMove(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}

void DragRecipient::itemDragExit(const SourceDetails &d) { dragExit(d.description.toString(), d.sourceComponent.get()); }

void DragRecipient::itemDropped(const SourceDetails &d)
{
    dropped(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}

t_jdrag *DragRecipient::fileDragFor(const juce::StringArray &files)
{
    if (!hasReceiver())
        return nullptr;
    return fileDrag(pathsOf(files), nullptr);
}

bool DragRecipient::isInterestedInFileDrag(const juce::StringArray &files)
{
    t_jdrag *drag = fileDragFor(files);
    if (!drag || !understands(receiver, "acceptsdrag"))
        return false;
    // Asking may add actions to the drag. The stash settles on return which set remains: the new
    // one if accepted, the earlier one if not.
    DragActionStash stash(drag);
    const bool accepted = ask(drag);
    if (accepted)
        stash.accepted();
    return accepted;
}

void DragRecipient::fileDragEnter(const juce::StringArray &files, int x, int y)
{
    enter(fileDragFor(files), nullptr, x, y);
}

void DragRecipient::fileDragMove(const juce::StringArray &files, int x, int y)
{
    if (t_jdrag *drag = fileDragFor(files))
        moveStep(drag, nullptr, x, y);
}

void DragRecipient::fileDragExit(const juce::StringArray &files)
{
    stopTimer();
    hoverDrag = nullptr;
    t_jdrag *drag = fileDragFor(files);
    if (!drag)
        return;
    send(receiver, "dragexit", drag, reference, nullptr);
    clearClue();
}

void DragRecipient::filesDropped(const juce::StringArray &files, int x, int y)
{
    stopTimer();
    hoverDrag = nullptr;
    if (!hasReceiver())
        return;
    bool isNew = false;
    t_jdrag *drag = fileDrag(pathsOf(files), &isNew);
    if (!drag)
        return;
    // A list dropped without having been offered first (a drop made by code) is asked now.
    if (isNew && understands(receiver, "acceptsdrag"))
        ask(drag);
    if (jdrag_actioncount(&drag->ob) == 0) {
        send(receiver, "dragfail", drag, reference, nullptr, nullptr, nullptr);
        return;
    }
    const juce::Point<int> g = toScreen(x, y);
    drag->globalX = g.x;
    drag->globalY = g.y;
    shortenFileNames(drag);
    // The drop may close the window this recipient is part of.
    juce::Component::SafePointer<juce::Component> alive(recipientComponent);
    // A null pointer after the drop means deletion only if it was set before. Without this flag, a
    // recipient that had no component would be taken for a deleted one and skip the exit step.
    const bool guarded = alive != nullptr;
    send(receiver, "dragdrop", drag, reference, nullptr, toWord(x), toWord(y));
    // The members may be gone along with the component, so nothing of this object is used past
    // this point.
    if (guarded && alive == nullptr)
        return;
    // Unlike a drop from inside the program, a completed file drop also sends "dragexit" and
    // clears the clue.
    fileDragExit(files);
}

} // namespace zov::toolkit
