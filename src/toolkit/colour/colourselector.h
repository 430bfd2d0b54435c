/* JColourSelector: the program's colour chooser. A colour display, a saturation and
   brightness field with a hue strip, red, green, blue and alpha sliders whose number fields
   show 0-255, 0-1 or hexadecimal, a row of six text buttons and a grid of swatches; each part
   is asked for by a flag. The selector broadcasts a change message whenever the user changes
   its colour. Floating (not embedded in a box) it moves by dragging its background and leaves
   a modal state on Return, on a click outside or when it loses focus. */
#ifndef ZOV_TOOLKIT_COLOUR_COLOURSELECTOR_H
#define ZOV_TOOLKIT_COLOUR_COLOURSELECTOR_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class JColourComponentSlider;
class JColourSpaceView;
class JHueSelectorComp;
class ColourDisplayComp;
class SwatchComponent;
class ColourTextButton;

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        protected juce::Slider::Listener,
                        protected juce::Button::Listener {
public:
    enum Flags {
        showAlphaChannel = 1,
        showColourAtTop = 2,
        showSliders = 4,
        showColourspace = 8,
        showButtons = 16,
    };
    enum ButtonId { mode255 = 1, mode01 = 2, modeHex = 3, storeButton = 4, loadButton = 5, saveButton = 6 };

    JColourSelector(int flags = 31, int edgeGap = 4, int fieldGap = 7);
    ~JColourSelector() override;

    juce::Colour getCurrentColour() const;
    /* Nothing when the colour is the current one; quiet: the update sends no change message. */
    void setCurrentColour(juce::Colour colour, bool quiet = false);
    void setHue(float h);
    void setSV(float s, float v);
    void setDisplayMode(int mode);
    int getDisplayMode() const { return displayMode; }
    void update();

    virtual int getNumSwatches() const { return 0; }
    virtual juce::Colour getSwatchColour(int) const { return juce::Colours::black; }
    virtual void setSwatchColour(int, juce::Colour) {}

    void setEmbedded(bool shouldBeEmbedded) { embedded = shouldBeEmbedded; }
    bool isEmbedded() const { return embedded; }
    bool isInStoreMode() const { return storeMode; }
    int getFlags() const { return flags; }
    float getHue() const { return h; }
    float getSaturation() const { return s; }
    float getBrightness() const { return v; }

    /* The parts, for their owner's layout and for tests; null when their flag is off. */
    JColourComponentSlider *getSlider(int index) const { return sliders[index]; }
    ColourTextButton *getButton(int id) const { return buttons[id - 1]; }
    JColourSpaceView *getColourSpace() const { return colourSpace; }
    JHueSelectorComp *getHueSelector() const { return hueSelector; }
    ColourDisplayComp *getDisplay() const { return display; }
    SwatchComponent *getSwatchComponent(int index) const { return swatchComponents[index]; }
    int getNumSwatchComponents() const { return swatchComponents.size(); }

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    /* The family of the labels and buttons: the program's system font, given by the layer
       that knows it (Lato Regular until then). */
    static void setSystemFontName(const juce::String &name);
    static juce::Font systemFont(float size, int styleFlags);

    /* A swatch was pressed (SwatchComponent). */
    void swatchPressed(int index);

protected:
    void buttonStateChanged(juce::Button *) override {}
    void buttonClicked(juce::Button *button) override;
    void sliderValueChanged(juce::Slider *slider) override;
    /* The "load" and "save" buttons: the owner of the swatches reads or writes them. */
    virtual void loadSwatches() {}
    virtual void saveSwatches() {}

private:
    void rebuildFromHSV();
    void leaveModalState();

    juce::Colour colour;
    float h = 0, s = 0, v = 0;
    JColourComponentSlider *sliders[4] = {};
    ColourTextButton *buttons[6] = {};
    JColourSpaceView *colourSpace = nullptr;
    JHueSelectorComp *hueSelector = nullptr;
    ColourDisplayComp *display = nullptr;
    juce::Array<SwatchComponent *> swatchComponents;
    juce::Point<int> dragOrigin;
    int flags;
    int topBand = 0;
    int edgeGap;
    int displayMode = 2;
    bool storeMode = false;
    bool embedded = false;
    bool quiet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JColourSelector)
};

/* The display mode every new selector starts in, kept for the process; the swatch owner
   installs where it is kept (1 to 3, 2 until then). */
struct DisplayModeStore {
    int (*get)() = nullptr;
    void (*set)(int mode) = nullptr;
};
void setDisplayModeStore(const DisplayModeStore &store);

} // namespace zov::toolkit

#endif
