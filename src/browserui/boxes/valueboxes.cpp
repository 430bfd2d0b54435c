/* The boxes that hold a value the user changes: "radiogroup" (one long: the chosen item, or a
   bit per ticked box when its items are check boxes), "rslider" (a range of two longs) and
   "flonum" (one float). Each answers "getvalueof" and tells its clients "modified" when the
   user changes it; "set" changes it quietly.

   "flonum" is fed by cords, which may deliver on the scheduler: its value is atomic, and its
   components are brought up to date on the main thread. */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/browserboxes.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "time/mainqueue.h"

namespace zov::browserui {

namespace {

// Check boxes keep one bit per item in a long, so a 64-bit long has room for no more than 64
// items.
constexpr long kMostRadioItems = 64;

struct RadioGroupBox {
    BrowserBox b;
    long itemtype; /* 0 one choice, 1 check boxes */
    long size;     /* number of items */
    t_jrgba activecolor;
    // An index from 0 when itemtype is 0, a bit mask when it is 1. With value 2, the first form
    // means the second item is chosen; the second form also ticks just that item, but value 3
    // ticks the first two.
    long value;
};

struct RangeSliderBox {
    BrowserBox b;
    long min;
    long size;
    t_jrgba fgcolor;
    t_jrgba bordercolor;
    // Both ends belong to the range. setRange keeps them in order and between min and rangeTop.
    long low, high;
};

struct NumberBox {
    BrowserBox b;
    // Held by pointer because the box's memory is requested by size alone and no C++ constructor
    // runs for its members; flonum_new makes the atomic and flonum_free deletes it.
    std::atomic<double> *value;
    t_qelem *update; /* brings the views up to date on the main thread */
};

t_class *g_radiogroup = nullptr, *g_rslider = nullptr, *g_flonum = nullptr;

// At least one item, even for a size of zero or less, so that the upper limit n - 1 used by
// fittedRadioValue is never negative.
long itemCount(const RadioGroupBox *x) { return std::clamp(x->size, 1L, kMostRadioItems); }

/* The value the items show, limited to what the items can show. */
long fittedRadioValue(const RadioGroupBox *x, long value)
{
    const long n = itemCount(x);
    // Bits of items that do not exist are cut off: with 3 items the mask is 7, so 13 becomes 5.
    // From 63 items on, building the mask would overflow a signed long, so the value is kept
    // whole.
    if (x->itemtype == 1)
        return n >= 63 ? value : value & ((1L << n) - 1);
    // With 3 items, 7 becomes 2 and -1 becomes 0.
    return std::clamp(value, 0L, n - 1);
}

struct RadioComponent : juce::Component, BoxPart {
    std::vector<std::unique_ptr<juce::ToggleButton>> items;
    bool applying = false;

    void resized() override
    {
        if (items.empty())
            return;
        // The height is shared out in whole pixels: 100 pixels for 3 items gives 33 each and
        // leaves one over at the bottom. The minimum of 1 keeps a row from vanishing in a very low
        // box.
        const int h = std::max(1, getHeight() / static_cast<int>(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->setBounds(0, static_cast<int>(i) * h, getWidth(), h);
    }
    // Turns a click into a new value for the box, then lets the refresh show it; the buttons do
    // not change their own state.
    void clicked(size_t index)
    {
        if (!owner || applying)
            return;
        auto *x = reinterpret_cast<RadioGroupBox *>(owner);
        // The exclusive or flips just the clicked item's bit: value 5 with a click on index 1
        // becomes 7, and a second click brings back 5.
        const long value = x->itemtype == 1 ? x->value ^ (1L << index) : static_cast<long>(index);
        x->value = fittedRadioValue(x, value);
        // Copied to a local so that the notification does not have to read this component again
        // after the refresh.
        BrowserBox *box = owner;
        refreshBrowserBox(box);
        object_notify(box, gensym("modified"), nullptr);
    }
};

juce::Component *makeRadio(BrowserBox *) { return new RadioComponent; }

// Brings the number of buttons in line with the size attribute, then sets each button from the
// value. Buttons are added and removed at the end only, so the index each onClick captured remains
// its place in the list.
void applyRadio(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<RadioGroupBox *>(box);
    auto *radio = static_cast<RadioComponent *>(c);
    radio->applying = true;
    const size_t n = static_cast<size_t>(itemCount(x));
    while (radio->items.size() > n)
        radio->items.pop_back();
    while (radio->items.size() < n) {
        auto item = std::make_unique<juce::ToggleButton>();
        const size_t index = radio->items.size();
        item->onClick = [radio, index] { radio->clicked(index); };
        // Without this a button would flip itself on a click, and in a one-choice group a click on
        // the chosen item would untick it.
        item->setClickingTogglesState(false);
        // The parent only refers to the button; the unique_ptr in items owns it, and popping it
        // there removes it from the view.
        radio->addAndMakeVisible(*item);
        radio->items.push_back(std::move(item));
    }
    for (size_t i = 0; i < n; ++i) {
        const bool on = x->itemtype == 1 ? (x->value >> i) & 1 : x->value == static_cast<long>(i);
        radio->items[i]->setToggleState(on, juce::dontSendNotification);
        radio->items[i]->setColour(juce::ToggleButton::tickColourId, toColour(x->activecolor));
    }
    // Called directly because the number of rows may have changed while the component's size did
    // not, in which case no resize would come.
    radio->resized();
    radio->applying = false;
}

void *radiogroup_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<RadioGroupBox *>(newBrowserBox(g_radiogroup, argc, argv, &makeRadio, &applyRadio, &d));
    if (!x)
        return nullptr;
    finishBrowserBox(&x->b, d);
    return x;
}

void radiogroup_set(RadioGroupBox *x, t_symbol *, long argc, t_atom *argv)
{
    // A message without a number in front leaves the value as it was.
    if (argc < 1 || (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv) != ATOM_FLOAT))
        return;
    x->value = fittedRadioValue(x, atom_getlong(argv));
    refreshBrowserBox(&x->b);
}

t_zov_err radiogroup_getvalueof(RadioGroupBox *x, long *ac, t_atom **av)
{
    t_atom a;
    atom_setlong(&a, x->value);
    return answerValue(ac, av, &a, 1);
}

/* ---- the range slider ---- */

struct RangeComponent : juce::Slider, BoxPart {
    RangeComponent() : juce::Slider(juce::Slider::TwoValueVertical, juce::Slider::NoTextBox)
    {
        onValueChange = [this] {
            if (!owner || applying)
                return;
            auto *x = reinterpret_cast<RangeSliderBox *>(owner);
            // The slider works in doubles; rounding avoids losing a step when a value lies just
            // under a whole number.
            x->low = static_cast<long>(std::lround(getMinValue()));
            x->high = static_cast<long>(std::lround(getMaxValue()));
            BrowserBox *box = owner;
            // This slider is skipped, as it already stands where the user dragged it.
            for (juce::Component *c : browserBoxComponents(box))
                if (c != this)
                    box->apply(box, c);
            object_notify(box, gensym("modified"), nullptr);
        };
    }
    void resized() override
    {
        // The direction follows the shape, and a square box is vertical. The style is set before
        // the base class lays itself out, since that layout depends on it.
        setSliderStyle(getWidth() > getHeight() ? TwoValueHorizontal : TwoValueVertical);
        juce::Slider::resized();
    }
    bool applying = false;
};

juce::Component *makeRange(BrowserBox *) { return new RangeComponent; }

// The last value of the range, which counts min itself: min 0 and size 128 give 127. A size below
// 1 counts as 1, so the top is never below min.
long rangeTop(const RangeSliderBox *x) { return x->min + std::max(1L, x->size) - 1; }

void applyRange(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<RangeSliderBox *>(box);
    auto *slider = static_cast<RangeComponent *>(c);
    slider->applying = true;
    // A slider needs an end above its start. With size 1 the top equals min, so the end is moved
    // up to min + 1 for display only. The range is set before the values because the slider limits
    // values to its current range.
    slider->setRange(static_cast<double>(x->min), static_cast<double>(std::max(rangeTop(x), x->min + 1)), 1.0);
    slider->setMinAndMaxValues(static_cast<double>(x->low), static_cast<double>(x->high), juce::dontSendNotification);
    slider->setColour(juce::Slider::trackColourId, toColour(x->fgcolor));
    slider->setColour(juce::Slider::thumbColourId, toColour(x->bordercolor));
    slider->applying = false;
}

// The common way in for "set" and "list". For a range of 0 to 127, the pair 200 and 10 is first
// limited to 127 and 10 and then swapped to 10 and 127. Nothing is notified.
void setRange(RangeSliderBox *x, double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    const double top = static_cast<double>(rangeTop(x)), bottom = static_cast<double>(x->min);
    low = std::clamp(low, bottom, top);
    high = std::clamp(high, bottom, top);
    if (low > high)
        std::swap(low, high);
    x->low = static_cast<long>(std::lround(low));
    x->high = static_cast<long>(std::lround(high));
    refreshBrowserBox(&x->b);
}

void *rslider_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<RangeSliderBox *>(newBrowserBox(g_rslider, argc, argv, &makeRange, &applyRange, &d));
    if (!x)
        return nullptr;
    finishBrowserBox(&x->b, d);
    // A new slider selects its whole range. This waits until finishBrowserBox has been given the
    // dictionary, because it depends on min and size.
    x->high = rangeTop(x);
    x->low = x->min;
    return x;
}

void rslider_set(RangeSliderBox *x, t_symbol *, long argc, t_atom *argv)
{
    // Both ends are needed; a shorter message is ignored and extra atoms are not read.
    if (argc >= 2)
        setRange(x, static_cast<double>(atom_getlong(argv)), static_cast<double>(atom_getlong(argv + 1)));
}

void rslider_list(RangeSliderBox *x, t_symbol *, long argc, t_atom *argv)
{
    // Reads floats, which setRange rounds to the nearest whole number: 2.6 is stored as 3.
    if (argc >= 2)
        setRange(x, atom_getfloat(argv), atom_getfloat(argv + 1));
}

t_zov_err rslider_getvalueof(RangeSliderBox *x, long *ac, t_atom **av)
{
    t_atom a[2];
    atom_setlong(a, x->low);
    atom_setlong(a + 1, x->high);
    return answerValue(ac, av, a, 2);
}

/* ---- the number box ---- */

struct NumberComponent : juce::Slider, BoxPart {
    NumberComponent() : juce::Slider(juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft)
    {
        // An interval of 0 means no steps, so the value is continuous. The two decimal places
        // below concern the display only; the full value is what gets stored.
        setRange(-1e9, 1e9, 0);
        setNumDecimalPlacesToDisplay(2);
        // The change depends on how fast the mouse moves, which makes so wide a range usable by
        // dragging.
        setVelocityBasedMode(true);
        onValueChange = [this] {
            if (!owner || applying)
                return;
            auto *x = reinterpret_cast<NumberBox *>(owner);
            x->value->store(getValue());
            BrowserBox *box = owner;
            for (juce::Component *c : browserBoxComponents(box))
                if (c != this)
                    box->apply(box, c);
            object_notify(box, gensym("modified"), nullptr);
        };
    }
    bool applying = false;
};

juce::Component *makeNumber(BrowserBox *) { return new NumberComponent; }

void applyNumber(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<NumberBox *>(box);
    auto *number = static_cast<NumberComponent *>(c);
    number->applying = true;
    // The slider shows at most its own limits, but the stored value is not cut down to them; quiet
    // setting and the applying flag keep it from being written back.
    number->setValue(x->value->load(), juce::dontSendNotification);
    number->applying = false;
}

void flonum_update(NumberBox *x) { refreshBrowserBox(&x->b); }

void *flonum_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<NumberBox *>(newBrowserBox(g_flonum, argc, argv, &makeNumber, &applyNumber, &d));
    if (!x)
        return nullptr;
    // The atomic and the queue element exist before finishBrowserBox, because applyNumber loads
    // the value without testing the pointer.
    x->value = new std::atomic<double>(0);
    x->update = qelem_new(x, zov::asMethod(&flonum_update));
    finishBrowserBox(&x->b, d);
    return x;
}

void flonum_free(NumberBox *x)
{
    // The queue element goes first, so a pending update cannot run on a box being taken apart. The
    // atomic goes last, after the components that load it through applyNumber.
    qelem_free(x->update);
    freeBrowserBox(&x->b);
    delete x->value;
}

// Where the messages "float", "int" and "set" meet, on whichever thread they come. A value equal
// to the stored one ends here without a refresh or a notification, which also stops two linked
// boxes from sending the same number back and forth.
void storeNumber(NumberBox *x, double value, bool tell)
{
    if (!std::isfinite(value) || value == x->value->load())
        return;
    x->value->store(value);
    if (systhread_ismainthread())
        refreshBrowserBox(&x->b);
    else
        qelem_set(x->update);
    if (tell)
        object_notify(x, gensym("modified"), nullptr);
}

void flonum_float(NumberBox *x, double value) { storeNumber(x, value, true); }
void flonum_int(NumberBox *x, t_atom_long value) { storeNumber(x, static_cast<double>(value), true); }

void flonum_set(NumberBox *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc >= 1)
        storeNumber(x, atom_getfloat(argv), false);
}

t_zov_err flonum_getvalueof(NumberBox *x, long *ac, t_atom **av)
{
    t_atom a;
    atom_setfloat(&a, x->value->load());
    return answerValue(ac, av, &a, 1);
}

// Serves "radiogroup" and "rslider", which own nothing beyond the common part of a box.
void valuebox_free(BrowserBox *x) { freeBrowserBox(x); }

} // namespace

void valueboxes_initclasses()
{
    // One test covers all three classes, since they are made together and this one comes first.
    if (g_radiogroup)
        return;
    g_radiogroup = newBrowserBoxClass("radiogroup", zov::asMethod(&radiogroup_new), zov::asMethod(&valuebox_free),
                                      sizeof(RadioGroupBox));
    class_addmethod(g_radiogroup, zov::asMethod(&radiogroup_set), "set", ATOM_VARLIST, 0);
    class_addmethod(g_radiogroup, zov::asMethod(&radiogroup_getvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    addBoxAttribute(g_radiogroup, "itemtype", "long", offsetof(RadioGroupBox, itemtype), "0");
    addBoxAttribute(g_radiogroup, "size", "long", offsetof(RadioGroupBox, size), "2");
    addBoxColour(g_radiogroup, "activecolor", offsetof(RadioGroupBox, activecolor), "0 0 0 1");
    registerBrowserBoxClass(g_radiogroup);

    g_rslider = newBrowserBoxClass("rslider", zov::asMethod(&rslider_new), zov::asMethod(&valuebox_free),
                                   sizeof(RangeSliderBox));
    class_addmethod(g_rslider, zov::asMethod(&rslider_set), "set", ATOM_VARLIST, 0);
    class_addmethod(g_rslider, zov::asMethod(&rslider_list), "list", ATOM_VARLIST, 0);
    class_addmethod(g_rslider, zov::asMethod(&rslider_getvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    addBoxAttribute(g_rslider, "min", "long", offsetof(RangeSliderBox, min), "0");
    addBoxAttribute(g_rslider, "size", "long", offsetof(RangeSliderBox, size), "128");
    addBoxColour(g_rslider, "fgcolor", offsetof(RangeSliderBox, fgcolor), "0.5 0.5 0.5 1");
    addBoxColour(g_rslider, "bordercolor", offsetof(RangeSliderBox, bordercolor), "1 1 1 1");
    registerBrowserBoxClass(g_rslider);

    g_flonum = newBrowserBoxClass("flonum", zov::asMethod(&flonum_new), zov::asMethod(&flonum_free), sizeof(NumberBox));
    class_addmethod(g_flonum, zov::asMethod(&flonum_float), "float", ATOM_FLOAT, 0);
    class_addmethod(g_flonum, zov::asMethod(&flonum_int), "int", ATOM_LONG, 0);
    class_addmethod(g_flonum, zov::asMethod(&flonum_set), "set", ATOM_VARLIST, 0);
    class_addmethod(g_flonum, zov::asMethod(&flonum_getvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    registerBrowserBoxClass(g_flonum);
}

} // namespace zov::browserui
