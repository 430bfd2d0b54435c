/*
 * Runs a single floating window whose lists, face box and colour well edit the font settings of
 * the application object. A choice travels outwards: a list row, box entry or picked colour
 * becomes an attribute set on zovObject(), and is dropped when there is none. The targets' font
 * travels inwards through showSelection, which silences the controls so that showing a font does
 * not count as choosing it. The C++ functions and the C calls share one lazily made window, which
 * closing only hides. A colour well maker has to be installed before that window is made, since
 * the content asks for it once, in its constructor.
 */
#include "app/fontpanelwindow.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/fontpanel.h"
#include "app/zovobject.h"
#include "graphics/jfont.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "toolkit/fontresolve.h"

namespace zov::app {

namespace {

// A row of the size list is an index into this table, both when a size is chosen and when one is
// shown.
const int kSizes[] = {9, 10, 11, 12, 13, 14, 16, 18, 24, 36, 48, 64};
/* A selection's face that leaves the face shown as it was. */
constexpr long kFaceKept = -2;
// The index is the face number sent to the application, 0 to 3. A further face also needs the
// literal 4 changed in the loop that fills the box and in showSelection's range test.
const char *const kFaces[] = {"Regular", "Bold", "Italic", "Bold Italic"};

// The set merges the faces of one family into a single name and sorts by byte value, so capitals
// come before small letters. The width test then runs once per family rather than once per face.
std::vector<std::string> families(bool fixedOnly)
{
    std::set<std::string> names;
    for (const zov::toolkit::InstalledFace &f : zov::toolkit::installedFaces())
        if (!f.family.empty())
            names.insert(f.family);
    std::vector<std::string> list;
    for (const std::string &n : names)
        if (!fixedOnly || jfont_isfixedwidth(n.c_str()))
            list.push_back(n);
    return list;
}

// Rows of text for a list box. Whoever changes items must call the box's updateContent afterwards,
// as the box keeps its own row count.
class NameList : public juce::ListBoxModel {
public:
    std::vector<std::string> items;
    std::function<void(int)> chosen;
    int getNumRows() override { return int(items.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override
    {
        // A list box may ask for rows beyond the last one to fill its visible height.
        if (row < 0 || row >= getNumRows())
            return;
        g.fillAll(selected ? juce::Colour(0xffb5cdef) : juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawText(juce::String::fromUTF8(items[size_t(row)].c_str()), 4, 0, width - 8, height,
                   juce::Justification::centredLeft, true);
    }
    void selectedRowsChanged(int row) override
    {
        // Clearing a selection arrives here as row -1, so deselecting sets nothing.
        if (row >= 0 && chosen && !showing)
            chosen(row);
    }
    bool showing = false; /* while the window shows its targets' font: nothing is chosen */
};

// Kept in a function so that it exists whenever a layer installs its maker, whatever the order of
// static initialisation.
FontPanelColourWellMaker &wellMaker()
{
    static FontPanelColourWellMaker maker = nullptr;
    return maker;
}

class FontPanelContent : public juce::Component {
public:
    FontPanelContent()
    {
        if (FontPanelColourWellMaker make = wellMaker())
            well_ = make();
        if (well_) {
            // Runs for colours the person picks; the attribute takes the four channels as floats
            // in the order red, green, blue, alpha.
            well_->picked = [](const t_jrgba &c) {
                t_object *zov = zovObject();
                if (!zov)
                    return;
                t_atom channels[4];
                atom_setfloat(channels, c.red);
                atom_setfloat(channels + 1, c.green);
                atom_setfloat(channels + 2, c.blue);
                atom_setfloat(channels + 3, c.alpha);
                object_attr_setvalueof(zov, gensym("fontpanelfontcolor"), 4, channels);
            };
            colourLabel_.setText("Text colour", juce::dontSendNotification);
            colourLabel_.setColour(juce::Label::textColourId, juce::Colours::black);
            colourLabel_.setJustificationType(juce::Justification::centredRight);
            addAndMakeVisible(colourLabel_);
            addAndMakeVisible(*well_);
        }
        familyList_.setModel(&familyModel_);
        sizeList_.setModel(&sizeModel_);
        for (int s : kSizes)
            sizeModel_.items.push_back(std::to_string(s));
        sizeList_.updateContent();
        for (juce::ListBox *l : {&familyList_, &sizeList_})
            l->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
        fixedOnly_.setColour(juce::ToggleButton::textColourId, juce::Colours::black);
        fixedOnly_.setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
        fixedOnly_.setColour(juce::ToggleButton::tickColourId, juce::Colours::black);
        familyModel_.chosen = [this](int row) { setApplication("fontpanelfontname", familyModel_.items[size_t(row)]); };
        // Row 3, for example, sends kSizes[3], which is 12.
        sizeModel_.chosen = [](int row) {
            if (t_object *zov = zovObject())
                object_attr_setfloat(zov, gensym("fontpanelfontsize"), kSizes[row]);
        };
        // Combo box ids start at 1 because 0 means nothing is selected, so id = face + 1: Italic
        // is face 2 and id 3.
        for (int i = 0; i < 4; ++i)
            face_.addItem(kFaces[i], i + 1);
        face_.setSelectedId(1, juce::dontSendNotification);
        face_.onChange = [this] {
            // With nothing selected the subtraction below would send face -1.
            if (face_.getSelectedId() == 0)
                return;
            if (t_object *zov = zovObject())
                object_attr_setlong(zov, gensym("fontpanelfontface"), face_.getSelectedId() - 1);
        };
        fixedOnly_.setButtonText("Fixed width only");
        fixedOnly_.onClick = [this] { refill(); };
        for (juce::Component *c : {static_cast<juce::Component *>(&familyList_), static_cast<juce::Component *>(&sizeList_),
                                   static_cast<juce::Component *>(&face_), static_cast<juce::Component *>(&fixedOnly_)})
            addAndMakeVisible(c);
        // The toggle starts off without a click, so the first fill has to be asked for here.
        refill();
        // Comes after the children are set up: it triggers resized(), and the window takes its own
        // size from this one.
        setSize(360, 320);
    }
    // The list boxes let go of their models before any member is destroyed, so none can call into
    // a model during teardown.
    ~FontPanelContent() override
    {
        familyList_.setModel(nullptr);
        sizeList_.setModel(nullptr);
    }

    // A changed state notifies synchronously and so runs onClick, which has refilled the family
    // list by the time this returns. An unchanged state does nothing and keeps the lit row.
    void setFixedWidthOnly(bool on) { fixedOnly_.setToggleState(on, juce::sendNotificationSync); }

    void showSelection(const FontPanelSelection &shown)
    {
        // Must come before the family search: the refill replaces the items, which would
        // invalidate the iterator found below and clear the row it lights.
        if (shown.fixedWidth != fixedOnly_.getToggleState())
            setFixedWidthOnly(shown.fixedWidth);
        // selectRow reports to the model just as a click does; without this flag the shown font
        // would be sent back to the application as a choice.
        familyModel_.showing = sizeModel_.showing = true;
        // The match is exact, and a family filtered out by the fixed-width toggle is not found, so
        // no row is lit.
        const auto family = std::find(familyModel_.items.begin(), familyModel_.items.end(),
                                      std::string(shown.name ? shown.name->s_name : ""));
        if ((shown.mixed & 1) || family == familyModel_.items.end())
            familyList_.deselectAllRows();
        else
            familyList_.selectRow(int(family - familyModel_.items.begin()));
        const bool faceListed = shown.face >= 0 && shown.face < 4;
        // Face 1 selects id 2; a differing face, or one outside 0 to 3, selects id 0, which
        // empties the box. kFaceKept with bit 2 clear skips the call, leaving the box alone.
        if ((shown.mixed & 2) || shown.face != kFaceKept)
            face_.setSelectedId((shown.mixed & 2) || !faceListed ? 0 : int(shown.face) + 1, juce::dontSendNotification);
        // Size 14 is found at index 5 and lights row 5; size 20 is not in the table and lights
        // none.
        const auto size = std::find(std::begin(kSizes), std::end(kSizes), shown.size);
        if ((shown.mixed & 4) || size == std::end(kSizes))
            sizeList_.deselectAllRows();
        else
            sizeList_.selectRow(int(size - std::begin(kSizes)));
        familyModel_.showing = sizeModel_.showing = false;
        if (well_)
            well_->showColour({shown.colour[0], shown.colour[1], shown.colour[2], shown.colour[3]});
    }

    FontPanelColourWell *well() const { return well_.get(); }

    // At 360 by 320 the right column starts at 236 (8 + 220 + 8) and is 116 wide. The bottom row
    // starts at 288, with the well at x 328 and its label from 224 to 324. The well is placed
    // first because the label is measured from it.
    void resized() override
    {
        familyList_.setBounds(8, 8, 220, getHeight() - 48);
        face_.setBounds(236, 8, getWidth() - 244, 24);
        sizeList_.setBounds(236, 40, getWidth() - 244, getHeight() - 80);
        fixedOnly_.setBounds(8, getHeight() - 32, 200, 24);
        if (well_) {
            well_->setBounds(getWidth() - 8 - 24, getHeight() - 32, 24, 24);
            colourLabel_.setBounds(well_->getX() - 104, getHeight() - 32, 100, 24);
        }
    }

private:
    static void setApplication(const char *attribute, const std::string &name)
    {
        if (t_object *zov = zovObject())
            object_attr_setsym(zov, gensym(attribute), gensym(name.c_str()));
    }

    // Row numbers mean other families after a refill, so the selection is dropped rather than left
    // on a different name. Nothing is applied by this, and a caller wanting a family lit must
    // select it again.
    void refill()
    {
        familyModel_.items = families(fixedOnly_.getToggleState());
        familyList_.updateContent();
        familyList_.deselectAllRows();
        familyList_.repaint();
    }

    // The models are declared before the list boxes that point to them, so they are destroyed
    // after them.
    NameList familyModel_, sizeModel_;
    juce::ListBox familyList_{"families"}, sizeList_{"sizes"};
    juce::ComboBox face_;
    juce::ToggleButton fixedOnly_;
    std::unique_ptr<FontPanelColourWell> well_;
    juce::Label colourLabel_;
};

class FontPanelWindow : public juce::DocumentWindow {
public:
    FontPanelWindow() : juce::DocumentWindow("Fonts", juce::Colours::white, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new FontPanelContent, true);
        setResizable(false, false);
        setAlwaysOnTop(true); // a panel floats over the windows it serves
        // The bottom right of the work area: away from the menu bars along the windows' tops.
        const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // The position depends on the window's size, so the content is set first. In a work area
        // ending at x 1920, a window 360 wide is placed at 1544.
        const juce::Rectangle<int> area = d ? d->userArea : juce::Rectangle<int>(0, 0, 1024, 768);
        setTopLeftPosition(area.getRight() - getWidth() - 16, area.getBottom() - getHeight() - 16);
    }
    // Hiding keeps the lists, toggle and position for the next showing.
    void closeButtonPressed() override { setVisible(false); }
    /* The panel has no menu bar, whose Close would take the key elsewhere: it closes itself, as
       every other window closes with Ctrl+W. */
    bool keyPressed(const juce::KeyPress &key) override
    {
        // Modifiers must match exactly, so adding Shift passes the key to the base class.
        if (key != juce::KeyPress('w', juce::ModifierKeys::commandModifier, 0))
            return juce::DocumentWindow::keyPressed(key);
        closeButtonPressed();
        return true;
    }
    int getDesktopWindowStyleFlags() const override
    {
        return juce::DocumentWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIsUtilityPanel;
    }
};

// Null until the window is first shown and again after deleteFontPanelWindow, so callers test it
// before use.
std::unique_ptr<FontPanelWindow> &window()
{
    static std::unique_ptr<FontPanelWindow> w;
    return w;
}

} // namespace

void showFontPanelWindow(bool follow)
{
    t_object *fp = fontpanel_getinstance();
    if (follow)
        fontpanelFollowActiveWindow(fp);
    // The targets are taken first, so the fixed-width setting read below is the one in force after
    // any change of target.
    if (!window())
        window() = std::make_unique<FontPanelWindow>();
    if (auto *content = dynamic_cast<FontPanelContent *>(window()->getContentComponent()))
        content->setFixedWidthOnly(fontpanelFixedWidthOnly(fp));
    window()->setVisible(true);
    // False raises the window without taking the keyboard focus from the one being edited.
    window()->toFront(false);
    // Last, because a change of the toggle above has refilled the family list and left no family
    // lit.
    fontpanel_refresh();
}

void showFontPanelSelection(const FontPanelSelection &selection)
{
    // A selection that arrives before the window exists is dropped, not stored.
    if (!window())
        return;
    if (auto *content = dynamic_cast<FontPanelContent *>(window()->getContentComponent()))
        content->showSelection(selection);
}

void hideFontPanelWindow()
{
    if (window())
        window()->setVisible(false);
}

void deleteFontPanelWindow() { window().reset(); }

bool fontPanelWindowVisible() { return window() && window()->isVisible(); }

void setFontPanelColourWellMaker(FontPanelColourWellMaker maker) { wellMaker() = maker; }

FontPanelColourWell *fontPanelColourWell()
{
    auto *content = window() ? dynamic_cast<FontPanelContent *>(window()->getContentComponent()) : nullptr;
    return content ? content->well() : nullptr;
}

juce::Component *fontPanelWindowContent() { return window() ? window()->getContentComponent() : nullptr; }

// The message's arguments are ignored, and the default follow = true applies.
void zov_showfontpanel(t_object *, t_symbol *, long, t_atom *) { showFontPanelWindow(); }

void zov_hidefontpanel(t_object *, t_symbol *, long, t_atom *) { hideFontPanelWindow(); }

} // namespace zov::app

extern "C" {

void cocoa_utils_fontpanel_init(void) {}

void cocoa_utils_fontpanel_show(long show)
{
    using namespace zov::app;
    if (!show) {
        hideFontPanelWindow();
        return;
    }
    // Unlike showFontPanelWindow, this neither follows the active window nor refreshes. A window
    // made here shows Regular and no family or size until a selection is set.
    if (!window())
        window() = std::make_unique<FontPanelWindow>();
    window()->setVisible(true);
    window()->toFront(false);
}

long cocoa_utils_fontpanel_isvisible(void) { return zov::app::fontPanelWindowVisible() ? 1 : 0; }

void cocoa_utils_fontpanel_setselection(t_symbol *name, t_jrgba *colour, long fixedwidthonly, long multiple, double size)
{
    using namespace zov::app;
    FontPanelSelection shown;
    shown.name = name;
    // This call carries no face, so the box keeps its entry unless bit 2 of multiple empties it.
    shown.face = kFaceKept;
    shown.size = size;
    if (colour) {
        shown.colour[0] = colour->red;
        shown.colour[1] = colour->green;
        shown.colour[2] = colour->blue;
        shown.colour[3] = colour->alpha;
    }
    shown.fixedWidth = fixedwidthonly != 0;
    // Bits above the three known ones are dropped: 13 becomes 5, which leaves family and size
    // unlit and the face as it was.
    shown.mixed = static_cast<int>(multiple & 7);
    showFontPanelSelection(shown);
}

} // extern "C"
