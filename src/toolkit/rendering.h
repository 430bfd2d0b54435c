/* Drawing contexts that know their scale, and the images the program asks for as native.

   SoftwareRenderer is JUCE's software renderer with the two scale queries the drawing layer
   asks (JUCE 7's context has only getPhysicalPixelScaleFactor). Its getScaleFactor is its
   own formula, kept apart from JUCE's AffineTransform::getScaleFactor and from the drawing
   layer's scale of a transform. */
#ifndef ZOV_TOOLKIT_RENDERING_H
#define ZOV_TOOLKIT_RENDERING_H

#include <juce_graphics/juce_graphics.h>

namespace zov::toolkit {

class SoftwareRenderer : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    /* On the whole image, reporting the given target device scale (2 on a high-resolution
       display). */
    SoftwareRenderer(const juce::Image &image, float targetDeviceScaleFactor);
    /* On a clipped part of the image; the target device scale is 1. */
    SoftwareRenderer(const juce::Image &image, juce::Point<int> origin, const juce::RectangleList<int> &clip);

    /* 1 while the current transform only translates, else hypot(m00 + m01, m10 + m11): 2√2
       at a uniform scale of 2. */
    float getScaleFactor();
    float getTargetDeviceScaleFactor() const { return targetDeviceScaleFactor_; }

private:
    float targetDeviceScaleFactor_ = 1.0f;
};

/* An image of the platform's native kind: a software image here (JUCE's software renderer is
   Linux's only path); while native text rendering is on, an RGB request becomes ARGB. */
juce::Image createNativeImage(juce::Image::PixelFormat format, int width, int height, bool clear);

} // namespace zov::toolkit

#endif
