/*
 * Implements three toolbar controls: an output gain slider drawn over a two-channel meter, an
 * audio on/off button and a transport button. Each is a pair of a kernel object, which holds the
 * links to the mixer or time source, and a JUCE component, which draws and takes clicks and
 * reaches its partner by casting object_ or by sending it messages. Clicks change state outside
 * the control; the display follows through notifications, a polling timer for the meter, or a
 * clock that fires on beats. The classes must be registered before a control is created, since the
 * creation functions allocate from the class pointers filled there.
 */
#include "window/toolbaraudio.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "window/toolbarbutton.h"
#include "zov/atomaccessors.h"
#include "zov/clocks.h"
#include "zov/commands.h"
#include "zov/mainqueue.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"
#include "zov/registration.h"
#include "zov/timemaps.h"
#include "zov/timeunits.h"

namespace zov::window {

namespace {

// The t_object has to stay the first member, because the component casts its object_ pointer
// straight to this struct. The mixer, gain and meter objects start out null, are made on demand by
// setupMixerObjects and are freed in meterFree.
struct MeterObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarMeterSliderComponent *component;
    t_object *owner; /* not owned */
    t_object *mixer, *gain, *meter;
};

// The owner is looked up on first use and attached, so its notifications arrive in powerNotify. It
// is cleared when the owner announces that it is freed, and a later powerOwner call then looks for
// one again.
struct PowerObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarAudioPowerComponent *component;
    t_object *owner; /* attached */
};

// The clock wakes the control at each beat while the transport runs, and the qelem defers the
// repaint out of the clock's callback. Both callbacks receive this struct.
struct TransportObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarTransportComponent *component;
    t_itm *itm; /* referenced and attached */
    t_clock *clock;
    t_qelem *qelem;
};

t_class *g_meterClass = nullptr, *g_powerClass = nullptr, *g_transportClass = nullptr;

// The by-value parameter is both fallback and output: what the lookup doesn't overwrite is
// returned as the caller passed it.
juce::Colour toolbarAudioColour(const char *name, juce::Colour otherwise)
{
    jcolor_getjucecolor(zov::sym(name), otherwise);
    return otherwise;
}

const juce::Colour kAudioGreen(0xff8fd400), kLocalAudioBlue(0xff4fb3ff);

// Reads the attribute's name from the data of an "attr_modified" notification. Null data gives
// null, which matches none of the names the callers compare with.
t_symbol *toolbarAudioAttrName(void *data)
{
    return data ? static_cast<t_symbol *>(object_method(data, zov::sym("getname"))) : nullptr;
}

/* A value made into a slider position or level: truncated, within 0..127 (a value past the ends,
   or not a number, never reaches the integer conversion). */
int toolbarAudioTruncated(double v)
{
    // The test is negated because every comparison with NaN is false, so NaN ends here together
    // with zero and the negatives.
    if (!(v > 0.0))
        return 0;
    return v >= 127.0 ? 127 : static_cast<int>(v);
}

// The atom array holds five entries, so a call may pass at most five names. A null name is sent as
// the empty symbol, which lets callers pass on a missing unique name.
void sendPatcherMessage(t_object *to, std::initializer_list<t_symbol *> names)
{
    t_atom av[5];
    long ac = 0;
    for (t_symbol *s : names)
        atom_setsym(av + ac++, s ? s : zov::sym(""));
    object_method_typed(to, zov::sym("patcher"), ac, av, nullptr);
}

/* Made once each and kept; a creation that fails is tried again on the next call. */
void setupMixerObjects(MeterObject *x)
{
    if (!x->owner && x->item)
        x->owner = toolbarMixerOwner(x->item->getActivePatcherview());
    t_symbol *unique = x->owner ? object_attr_getsym(x->owner, zov::sym("uniquename")) : nullptr;
    const bool named = unique && unique->s_name && *unique->s_name;
    // The mixer is made only once an owner is known, and the gain control and the meter only once
    // there is a mixer. Without an owner the function leaves everything null and can be called
    // again later.
    if (x->owner && !x->mixer)
        x->mixer = static_cast<t_object *>(object_new_typed(zov::sym("nobox"), zov::sym("mixer_global"), 0, nullptr));
    if (!x->mixer)
        return;
    if (!x->gain) {
        // The gain control is named after the owner: a unique name "u12" gives "u12.OutputGain".
        // snprintf cuts a longer result to 511 characters plus the terminator.
        char name[512];
        std::snprintf(name, sizeof name, "%s.OutputGain", named ? unique->s_name : "");
        t_atom a;
        atom_setsym(&a, zov::sym(name));
        x->gain = static_cast<t_object *>(object_new_typed(zov::sym("nobox"), zov::sym("mixer_gaincontrol"), 1, &a));
        if (x->gain) {
            // Only a named owner can be addressed in the mixer, so an unnamed one gets a gain
            // control that is not announced there. The attachment below is what brings gain
            // changes made elsewhere to meterNotify.
            if (named)
                sendPatcherMessage(x->mixer, {unique, zov::sym("audiooutput"), zov::sym("Output"),
                                              zov::sym("gaincontrol"), zov::sym(name)});
            object_attach_byptr_register(x, x->gain, zov::sym("nobox"));
        }
    }
    // The meter is not attached, unlike the gain control: its peaks are polled by the component's
    // timer instead of arriving as notifications.
    if (!x->meter) {
        x->meter = static_cast<t_object *>(object_new_typed(zov::sym("nobox"), zov::sym("mixer_audiometer"), 0, nullptr));
        if (x->meter)
            sendPatcherMessage(x->meter, {unique, zov::sym("audiooutput"), zov::sym("Output")});
    }
}

t_object *powerOwner(PowerObject *x)
{
    if (!x->owner && x->item) {
        x->owner = toolbarMixerOwner(x->item->getActivePatcherview());
        if (x->owner)
            object_attach_byptr_register(x, x->owner, zov::sym("nobox"));
    }
    return x->owner;
}

} // namespace

/* ---------------------------------------------------------------- gain and level laws */

int toolbarGainToPosition(double gain)
{
    // An infinite gain goes to the bottom of the slider like NaN and negatives do, not to the top.
    if (!std::isfinite(gain) || gain < 0.0)
        return 0;
    /* a position's own gain maps back to that position despite the rounding of the powers */
    return toolbarAudioTruncated(100.0 * std::pow(gain, 1.0 / kGainMidiPower) + 1e-9);
}

// The inverse of toolbarGainToPosition. Position 100 is unity gain, since 1 to any power is 1, and
// the 27 positions above it amplify.
double toolbarPositionToGain(int position) { return std::pow(std::clamp(position, 0, 127) / 100.0, kGainMidiPower); }

// Turns decibels into an amplitude and then applies the slider's own law, so meter and knob share
// one scale: 0 dB gives 100, the knob's unity position. A peak above 0 dB gets 4 more, so even a
// slight overshoot reads at least 104; drawMeter needs that step to light a segment above unity.
int toolbarPeakToLevel(double db)
{
    // Silence may arrive as minus infinity. It is treated as -200 dB, as are NaN and plus
    // infinity.
    if (!std::isfinite(db))
        db = -200.0;
    return toolbarAudioTruncated(100.0 * std::pow(std::pow(10.0, db / 20.0), 1.0 / kGainMidiPower) +
                                 (db > 0.0 ? 4.0 : 0.0));
}

// The owner is stored on the top-level patcher, so views of nested patchers reach the same one.
// Any missing link in the chain, or a failed lookup, gives null.
t_object *toolbarMixerOwner(t_object *view)
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_object *top = patcher ? jpatcher_get_toppatcher(patcher) : nullptr;
    t_object *owner = nullptr;
    if (!top || object_obex_lookup(top, zov::sym("##mixerpatcherowner##"), &owner) != ZOV_ERR_NONE)
        return nullptr;
    return owner;
}

// Either condition is enough: the top patcher isolates its audio, or the owner is exclusive to a
// patcher. With neither a patcher nor an owner the answer is false.
bool toolbarAudioIsLocal(t_object *view, t_object *owner)
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_object *top = patcher ? jpatcher_get_toppatcher(patcher) : nullptr;
    return (top && object_attr_getlong(top, zov::sym("isolateaudio")) != 0) ||
           (owner && object_attr_getlong(owner, zov::sym("exclusivepatcher")) != 0);
}

/* ---------------------------------------------------------------- the gain slider */

ToolbarMeterSliderComponent::ToolbarMeterSliderComponent(PatcherToolbarItemComponent &item, t_object *object)
    : ToolbarControlComponent(item, object)
{
    // JUCE calls this only when the enabled state changes, so the constructor calls it once itself
    // to read the gain and start the polling.
    enablementChanged();
}

ToolbarMeterSliderComponent::~ToolbarMeterSliderComponent() { stopTimer(); }

void ToolbarMeterSliderComponent::enablementChanged()
{
    if (isEnabled()) {
        // This comes before the timer starts because it also creates the meter object that
        // timerCallback polls.
        updateGainSliderPosition();
        startTimer(kMeterPollMs);
    }
    ToolbarControlComponent::enablementChanged();
}

void ToolbarMeterSliderComponent::updateGainSliderPosition()
{
    auto *x = reinterpret_cast<MeterObject *>(object_);
    if (!x)
        return;
    setupMixerObjects(x);
    const double gain = x->gain ? object_attr_getfloat(x->gain, zov::sym("gain")) : 0.0;
    setValue(toolbarGainToPosition(gain));
}

bool ToolbarMeterSliderComponent::isLocal() const
{
    auto *x = reinterpret_cast<MeterObject *>(object_);
    return toolbarAudioIsLocal(item_.getActivePatcherview(), x ? x->owner : nullptr);
}

void ToolbarMeterSliderComponent::mouseDown(const juce::MouseEvent &e)
{
    // checkEditClick is asked first, so a click it claims never changes the gain.
    if (checkEditClick(e) || !isEnabled())
        return;
    int position = value_;
    // A double click or an Alt click jumps to position 100, which is unity gain.
    if (e.getNumberOfClicks() > 1 || e.mods.isAltDown()) {
        position = 100;
    } else {
        // The knob's travel leaves out 8 pixels at each end. With a height of 116 the travel is
        // 100: y = 8 gives 127, y = 108 gives 0, and y = 58 gives 63.5, truncated to 63. A
        // component without travel keeps its present position.
        const int t = getHeight() - 16;
        if (t > 0) {
            const int q = std::clamp(e.y, 8, std::max(8, getHeight() - 8)) - 8;
            position = toolbarAudioTruncated(static_cast<double>(t - q) / t * 127.0);
        }
    }
    setValue(position);
    auto *x = reinterpret_cast<MeterObject *>(object_);
    // Setting the attribute can come back through meterNotify to updateGainSliderPosition, which
    // sets the slider from the gain. That ends on the same position because toolbarGainToPosition
    // undoes toolbarPositionToGain exactly for whole positions.
    if (x && x->gain)
        object_attr_setfloat(x->gain, zov::sym("gain"), toolbarPositionToGain(position));
}

void ToolbarMeterSliderComponent::mouseDrag(const juce::MouseEvent &e)
{
    // Dragging and releasing run the same code as a press at the new height, so the gain follows
    // the mouse and the release writes the final position.
    if (!checkEditClick(e))
        mouseDown(e);
}

void ToolbarMeterSliderComponent::mouseUp(const juce::MouseEvent &e)
{
    if (!checkEditClick(e))
        mouseDown(e);
}

void ToolbarMeterSliderComponent::timerCallback()
{
    auto *x = reinterpret_cast<MeterObject *>(object_);
    // There is nothing to poll until setupMixerObjects has made the meter, and the timer doesn't
    // try to make it.
    if (!x || !x->meter)
        return;
    long ac = 0;
    t_atom *av = nullptr;
    // The call hands over an atom array that this function must free, on the failure path as well
    // if one was returned.
    if (object_attr_getvalueof(x->meter, zov::sym("peakvalue"), &ac, &av) != ZOV_ERR_NONE) {
        if (av)
            sysmem_freeptr(av);
        return;
    }
    bool changed = false;
    for (int channel = 0; channel < 2; ++channel) {
        // A channel the meter doesn't report counts as -200 dB, so a single-channel answer leaves
        // the second bar at its floor.
        const double db = av && channel < ac ? atom_getfloat(av + channel) : -200.0;
        const int level = toolbarPeakToLevel(db);
        if (level != levels_[channel]) {
            levels_[channel] = level;
            changed = true;
        }
    }
    if (av)
        sysmem_freeptr(av);
    // Repainting only when a truncated level differs keeps a steady signal from redrawing the
    // control at every poll.
    if (changed)
        repaint();
}

void ToolbarMeterSliderComponent::drawMeter(juce::Graphics &g, int channel, juce::Colour c1, juce::Colour c2,
                                            juce::Rectangle<int> r)
{
    const int h = r.getHeight();
    if (h < 4)
        return;
    // With a height of 128 at y = 0 the unity line lies at 27.2. Level 100 lights from y = 28
    // down, all in c1. Level 104 lights from y = 24, which adds one segment above the line in c2.
    const double unity = r.getBottom() - 0.78740156 * h; /* 100/127 of the height */
    const int litTop = r.getY() + h - static_cast<int>(static_cast<long>(levels_[channel & 1]) * h / 127);
    juce::Colour background = juce::Colours::black;
    getBackgroundColor(background);
    for (int i = 0; i < h / 4; ++i) {
        const int y = r.getY() + 4 * i;
        juce::Rectangle<int> segment(r.getX(), y, r.getWidth(), 4);
        // Below unity each 4-pixel segment gives its first row to the background colour, lit or
        // not, which makes the bar look striped. Above unity the segments are full height and join
        // up.
        if (y > unity) {
            g.setColour(background);
            g.fillRect(r.getX(), y, r.getWidth(), 1);
            segment = {r.getX(), y + 1, r.getWidth(), 3};
        }
        if (y >= litTop) {
            g.setColour(y <= unity ? c2 : c1);
            g.fillRect(segment);
        }
    }
}

void ToolbarMeterSliderComponent::paint(juce::Graphics &g)
{
    // The height is rounded down to a multiple of 4 so whole segments fill each bar. The bars sit
    // symmetrically about the centre: for a width of 40 they cover 11 to 18 and 22 to 29.
    const int w = getWidth(), h4 = getHeight() - getHeight() % 4;
    const juce::Rectangle<int> left(static_cast<int>(w / 2.0 - 9), 0, 7, h4), right(static_cast<int>(w / 2.0 + 2), 0, 7, h4);
    juce::Colour trough = juce::Colours::grey;
    getDisabledColor(trough);
    g.setColour(trough);
    g.fillRect(left);
    g.fillRect(right);
    juce::Colour c1 = isLocal() ? toolbarAudioColour("local_audiocolor", kLocalAudioBlue)
                                : toolbarAudioColour("audiocolor", kAudioGreen);
    juce::Colour c2 = c1.brighter(0.65f);
    if (!isEnabled()) {
        c1 = c1.withSaturation(0.0f).darker(0.4f);
        c2 = c2.withSaturation(0.0f).darker(0.4f);
    }
    drawMeter(g, 0, c1, c2, left);
    drawMeter(g, 1, c1, c2, right);
    auto *x = reinterpret_cast<MeterObject *>(object_);
    // The knob is drawn last, over the bars, and only when there is an owner whose gain it can
    // show.
    if (x && x->owner) {
        // This mirrors the mapping in mouseDown and must change with it. With a height of 116,
        // value 100 puts the knob's centre at y = 29, and a click at y = 29 gives 100 again.
        const int y = static_cast<int>((getHeight() - 16) / 127.0 * (127 - value_) + 8), kx = static_cast<int>(w / 2.0);
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillEllipse(static_cast<float>(kx - 3), static_cast<float>(y - 3), 10.0f, 10.0f);
        juce::Colour on, off = juce::Colours::white;
        getEnabledColors(on, off);
        g.setColour(off);
        g.fillEllipse(static_cast<float>(kx - 5), static_cast<float>(y - 5), 10.0f, 10.0f);
    }
}

/* ---------------------------------------------------------------- audio power */

ToolbarAudioPowerComponent::ToolbarAudioPowerComponent(PatcherToolbarItemComponent &item, t_object *object)
    : ToolbarControlComponent(item, object), audioColour_(toolbarAudioColour("audiocolor", kAudioGreen)),
      localAudioColour_(toolbarAudioColour("local_audiocolor", kLocalAudioBlue)),
      icon_(PatcherToolbarItemComponent::createDrawableForIcon(zov::sym("audiopower.svg")))
{
}

ToolbarAudioPowerComponent::~ToolbarAudioPowerComponent() = default;

void ToolbarAudioPowerComponent::mouseDown(const juce::MouseEvent &e)
{
    if (checkEditClick(e) || e.mods.isAltDown())
        return;
    // Handling the command may delete this component, so afterwards it is touched only through the
    // safe pointer.
    juce::Component::SafePointer<ToolbarAudioPowerComponent> alive(this);
    if (t_object *owner = object_ ? powerOwner(reinterpret_cast<PowerObject *>(object_)) : nullptr) {
        const bool started = object_attr_getlong(owner, zov::sym("started")) != 0;
        t_atom a;
        atom_setlong(&a, started ? 0 : 1);
        object_handlecommand(owner, zov::sym("audiopower"), 1, &a, nullptr);
    }
    if (alive)
        repaint();
}

void ToolbarAudioPowerComponent::paint(juce::Graphics &g)
{
    // The first paint that finds an owner also attaches to it, through powerOwner. From then on
    // changes of "started" trigger repaints by way of powerNotify.
    t_object *owner = object_ ? powerOwner(reinterpret_cast<PowerObject *>(object_)) : nullptr;
    const bool started = owner && object_attr_getlong(owner, zov::sym("started")) != 0;
    juce::Colour c = juce::Colours::grey, on, off = juce::Colours::white, background = juce::Colours::black;
    if (!isEnabled())
        getDisabledColor(c);
    else if (!started) {
        getEnabledColors(on, off);
        c = off;
    } else {
        c = toolbarAudioIsLocal(item_.getActivePatcherview(), owner) ? localAudioColour_ : audioColour_;
    }
    getBackgroundColor(background);
    // Recorded before the icon is checked, so the last colour and glow state are kept even when
    // there is no icon to draw.
    lastColour_ = c;
    lastGlow_ = started && isEnabled();
    if (!icon_)
        return;
    // The icon serves as a black and white template: black takes the state colour, white the
    // background. The remapping works on a copy, so icon_ keeps its original colours for the next
    // paint.
    DrawableRemapper remapper(icon_.get());
    remapper.setMapColor(juce::Colours::black, c);
    remapper.setMapColor(juce::Colours::white, background);
    const std::unique_ptr<juce::Drawable> coloured(remapper.copyAndRemap());
    if (!coloured)
        return;
    if (lastGlow_)
        item_.applyGlow(g, *coloured, getWidth(), getHeight());
    else
        coloured->drawWithin(g, item_.getContentCenterArea(getWidth(), getHeight()),
                             juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

/* ---------------------------------------------------------------- the transport */

ToolbarTransportComponent::ToolbarTransportComponent(PatcherToolbarItemComponent &item, t_object *object)
    : ToolbarControlComponent(item, object), green_(toolbarAudioColour("transport_green", kAudioGreen))
{
}

void ToolbarTransportComponent::mouseDown(const juce::MouseEvent &e)
{
    if (checkEditClick(e) || e.mods.isAltDown() || !object_)
        return;
    juce::Component::SafePointer<ToolbarTransportComponent> alive(this);
    long playing = 0;
    // State is read and set through the messages that transportGetState and transportSetState
    // answer, so the component needs no knowledge of TransportObject.
    object_method(object_, zov::sym("getstate"), &playing);
    object_method(object_, zov::sym("setstate"), reinterpret_cast<void *>(playing ? 0L : 1L));
    if (alive)
        repaint();
}

void ToolbarTransportComponent::paint(juce::Graphics &g)
{
    long n = 0, playing = 0, beat = 0;
    if (object_) {
        object_method(object_, zov::sym("getnum"), &n);
        object_method(object_, zov::sym("getstate"), &playing);
        object_method(object_, zov::sym("getbeat"), &beat);
    }
    juce::Colour disabled = juce::Colours::grey, on, off = juce::Colours::white, background = juce::Colours::black;
    getDisabledColor(disabled);
    getEnabledColors(on, off);
    getBackgroundColor(background);
    const float x0 = getWidth() / 2.0f - 9.5f, y0 = getHeight() / 2.0f - 9.5f, cx = x0 + 9.5f, cy = y0 + 9.5f;
    const float r = 9.5f, pi2 = juce::MathConstants<float>::twoPi;
    const juce::PathStrokeType ring(3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    juce::Path circle;
    circle.addEllipse(x0, y0, 19.0f, 19.0f);
    g.setColour(disabled);
    g.strokePath(circle, ring);
    if (playing && n > 0) {
        juce::Path arc;
        // Beats count from 1 and angles run clockwise from the top. In a bar of 4, beat 2 covers
        // 90 to 180 degrees.
        arc.addCentredArc(cx, cy, r, r, 0.0f, (beat - 1) * pi2 / n, beat * pi2 / n, true);
        g.setColour(off);
        g.strokePath(arc, ring);
    }
    if (n > 0) {
        // Lines in the background colour cut the ring into one piece per beat. They have to come
        // after the ring and the arc, and before the play or pause sign, which must stay whole.
        g.setColour(background);
        for (long i = 0; i < n; ++i) {
            const float a = i * pi2 / n;
            g.drawLine(cx, cy, cx + 24.0f * std::sin(a), cy - 24.0f * std::cos(a), 1.5f);
        }
    }
    g.setColour(off);
    if (playing) {
        g.fillRect(x0 + 5.5f, y0 + 5.5f, 2.5f, 8.0f);
        g.fillRect(x0 + 11.0f, y0 + 5.5f, 2.5f, 8.0f);
    } else {
        juce::Path play;
        play.addTriangle(x0 + 7.0f, y0 + 5.5f, x0 + 14.0f, y0 + 9.5f, x0 + 7.0f, y0 + 13.5f);
        g.fillPath(play);
    }
}

// Asks for a repaint, then schedules itself for the next beat. Returns the delay in milliseconds,
// or -1 when nothing was scheduled.
long toolbarTransportTick(t_object *transport)
{
    auto *x = reinterpret_cast<TransportObject *>(transport);
    if (!x)
        return -1;
    // Requested before the checks below, so the tick that finds the transport stopped still
    // redraws the control.
    if (x->qelem)
        qelem_set(x->qelem);
    if (!x->itm || !itm_getstate(x->itm))
        return -1;
    double beat = 0.0;
    itm_barbeatunitstoticks(x->itm, 0, 1, &beat, 0, 0.0);
    /* a beat with no length would divide by zero: repaint only */
    if (!std::isfinite(beat) || beat <= 0.0)
        return -1;
    // Finds the ticks left to the next beat. With a beat of 480 ticks and t = 1000, the next beat
    // is at 1440, 440 ticks away; at 500 ms a beat that is 458.3, truncated to 458. Exactly on a
    // beat, the wait is a full beat, not zero.
    const double t = itm_getticks(x->itm);
    const double ms = itm_tickstoms(x->itm, (std::floor(t / beat) + 1.0) * beat - t);
    if (!std::isfinite(ms) || ms < 0.0)
        return -1;
    // The cap keeps the conversion in range where long has 32 bits.
    const long delay = ms >= 1e9 ? 1000000000L : static_cast<long>(ms);
    clock_delay(x->clock, delay);
    return delay;
}

namespace {



void *meterNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<MeterObject>(g_meterClass, item, control);
}

void meterFree(MeterObject *x)
{
    // The gain control is detached before it is freed, so it no longer notifies an object that is
    // being torn down. The owner is left alone because this object doesn't own it.
    if (x->gain) {
        object_detach_byptr(x, x->gain);
        object_free(x->gain);
    }
    if (x->meter)
        object_free(x->meter);
    if (x->mixer)
        object_free(x->mixer);
}

void meterCreateComponent(MeterObject *x, juce::Component **out)
{
    toolbarControlMakeComponent<ToolbarMeterSliderComponent>(x, out);
}

void meterNotify(MeterObject *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The null check on the gain keeps a notification without a sender from matching before the
    // gain control exists. The component is also checked, since the object can exist without one.
    if (msg == zov::sym("attr_modified") && sender == x->gain && x->gain && toolbarAudioAttrName(data) == zov::sym("gain") &&
        x->component)
        x->component->updateGainSliderPosition();
}

void *powerNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<PowerObject>(g_powerClass, item, control);
}

void powerFree(PowerObject *x)
{
    // Only the attachment is undone; the owner belongs to the patcher side and lives on.
    if (x->owner)
        object_detach_byptr(x, x->owner);
}

void powerCreateComponent(PowerObject *x, juce::Component **out)
{
    toolbarControlMakeComponent<ToolbarAudioPowerComponent>(x, out);
}

void powerNotify(PowerObject *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (!x->owner || sender != x->owner)
        return;
    if (msg == zov::sym("free")) {
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    } else if (msg == zov::sym("attr_modified") && toolbarAudioAttrName(data) == zov::sym("started") && x->component) {
        x->component->repaint();
    }
}

void transportTickTask(TransportObject *x) { toolbarTransportTick(&x->ob); }

void transportRepaintTask(TransportObject *x)
{
    if (x->component)
        x->component->repaint();
}

void *transportNew(PatcherToolbarItemComponent *item, void *control)
{
    auto *x = toolbarControlAlloc<TransportObject>(g_transportClass, item, control);
    if (!x)
        return nullptr;
    x->clock = clock_new(x, zov::asMethod(&transportTickTask));
    x->qelem = qelem_new(x, zov::asMethod(&transportRepaintTask));
    t_object *view = item ? item->getActivePatcherview() : nullptr;
    x->itm = itm_getfromarg(view ? patcherview_get_patcher(view) : nullptr, zov::sym(""));
    if (x->itm) {
        // The reference keeps the time source alive until transportFree releases it, and the
        // attachment delivers its "start" message to transportNotify.
        itm_reference(x->itm);
        object_attach_byptr_register(x, x->itm, zov::sym("nobox"));
    }
    return x;
}

void transportFree(TransportObject *x)
{
    // The clock goes first because its tick uses both the qelem and the time source released after
    // it.
    if (x->clock)
        object_free(x->clock);
    if (x->qelem)
        qelem_free(x->qelem);
    if (x->itm) {
        object_detach_byptr(x, x->itm);
        itm_dereference(x->itm);
    }
}

void transportCreateComponent(TransportObject *x, juce::Component **out)
{
    // A transport that is already running sends no new "start", so the chain of ticks is begun
    // here.
    if (toolbarControlMakeComponent<ToolbarTransportComponent>(x, out) && x->itm && itm_getstate(x->itm))
        clock_delay(x->clock, 0);
}

void transportNotify(TransportObject *x, t_symbol *, t_symbol *msg, void *, void *)
{
    // Restarts the ticks, which end by themselves when toolbarTransportTick finds the transport
    // stopped.
    if (msg == zov::sym("start") && x->clock)
        clock_delay(x->clock, 0);
}

void transportGetState(TransportObject *x, long *state)
{
    if (state)
        *state = x->itm ? itm_getstate(x->itm) : 0;
}

void transportGetNum(TransportObject *x, long *num)
{
    // Without a time source the count stays 0, and paint then draws neither beat divisions nor an
    // arc.
    long n = 0, d = 0;
    if (x->itm)
        itm_gettimesignature(x->itm, &n, &d);
    if (num)
        *num = n;
}

void transportGetBeat(TransportObject *x, long *beat)
{
    t_atom_long bars = 0, beats = 0;
    double units = 0.0;
    if (x->itm)
        itm_tickstobarbeatunits(x->itm, &bars, &beats, &units, 1, itm_getticks(x->itm));
    if (beat)
        *beat = static_cast<long>(beats);
}

void transportSetState(TransportObject *x, long state)
{
    // Without a time source a click changes nothing, and transportGetState goes on answering 0.
    if (!x->itm)
        return;
    if (state)
        itm_resume(x->itm);
    else
        itm_pause(x->itm);
}

} // namespace

void registerToolbarAudioClasses()
{
    // Repeated or concurrent calls register the classes once. The message names bound below are
    // the ones the components send, so renaming one means changing both ends.
    static std::once_flag once;
    std::call_once(once, [] {
        g_meterClass = toolbarControlClass("toolbarmeterslider", zov::asMethod(&meterNew), zov::asMethod(&meterFree),
                                 sizeof(MeterObject),
                                 {{zov::asMethod(&meterNotify), "notify"},
                                  {zov::asMethod(&meterCreateComponent), "createcomponent"}});
        g_powerClass = toolbarControlClass("toolbaraudiopower", zov::asMethod(&powerNew), zov::asMethod(&powerFree),
                                 sizeof(PowerObject),
                                 {{zov::asMethod(&powerNotify), "notify"},
                                  {zov::asMethod(&powerCreateComponent), "createcomponent"}});
        g_transportClass = toolbarControlClass("toolbartransport", zov::asMethod(&transportNew), zov::asMethod(&transportFree),
                                 sizeof(TransportObject),
                                 {{zov::asMethod(&transportNotify), "notify"},
                                  {zov::asMethod(&transportCreateComponent), "createcomponent"},
                                  {zov::asMethod(&transportGetState), "getstate"},
                                  {zov::asMethod(&transportGetNum), "getnum"},
                                  {zov::asMethod(&transportGetBeat), "getbeat"},
                                  {zov::asMethod(&transportSetState), "setstate"}});
    });
}

} // namespace zov::window
