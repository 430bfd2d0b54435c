/* The parts of JColourSelector: the saturation and brightness field and its marker, the hue
   strip and its marker, the component sliders with their three number modes, the swatches,
   the colour display and the text buttons. */
#ifndef ZOV_TOOLKIT_COLOUR_COLOURPARTS_H
#define ZOV_TOOLKIT_COLOUR_COLOURPARTS_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class JColourSelector;

class JColourSpaceMarker : public juce::Component {
public:
    JColourSpaceMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override;
};

class JColourSpaceView : public juce::Component {
public:
    JColourSpaceView(JColourSelector &owner, const float &h, const float &s, const float &v, int edge);
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    /* Repaints when the hue changed since the last paint. */
    void updateIfNeeded();
    void updateMarker();

private:
    JColourSelector &owner;
    const float &h, &s, &v;
    float lastHue = -1.0f;
    JColourSpaceMarker marker;
    int edge;
};

class JHueSelectorMarker : public juce::Component {
public:
    JHueSelectorMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override;
};

class JHueSelectorComp : public juce::Component {
public:
    JHueSelectorComp(JColourSelector &owner, const float &h, const float &s, const float &v, int edge);
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void updateMarker();

private:
    JColourSelector &owner;
    const float &h, &s, &v;
    JHueSelectorMarker marker;
    int edge;
};

class JColourComponentSlider : public juce::Slider {
public:
    JColourComponentSlider(JColourSelector &owner, const juce::String &name);
    double getValueFromText(const juce::String &text) override;
    juce::String getTextFromValue(double value) override;

private:
    JColourSelector &owner;
};

class SwatchComponent : public juce::Component {
public:
    SwatchComponent(JColourSelector &owner, int index);
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;
    int getIndex() const { return index; }

private:
    JColourSelector &owner;
    int index;
    bool hover = false;
};

class ColourDisplayComp : public juce::Component {
public:
    explicit ColourDisplayComp(JColourSelector &owner) : owner(owner) {}
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

private:
    JColourSelector &owner;
};

class ColourTextButton : public juce::TextButton {
public:
    ColourTextButton(int id, const juce::String &text);
    juce::Font getFont() const { return font; }
    int getId() const { return id; }

private:
    int id;
    juce::Font font;
};

inline float clampUnit(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

/* The number text of a slider value in a display mode, and typed text back to a value. */
juce::String colourFieldText(int mode, double value);
double colourFieldValue(int mode, const juce::String &text);

/* The cells of a checkerboard of the given cell size, the colour laid over grey 221 and over
   white in turn. */
void fillCheckerboard(juce::Graphics &g, juce::Rectangle<int> area, int cell, juce::Colour colour);

} // namespace zov::toolkit

#endif
