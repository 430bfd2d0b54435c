/*
 * Backs the software drawing context's scale query and makes the software images handed out as
 * native ones.
 */
#include "toolkit/rendering.h"

#include <cmath>

#include "toolkit/desktop.h"

namespace zov::toolkit {

SoftwareRenderer::SoftwareRenderer(const juce::Image &image, float targetDeviceScaleFactor)
    : juce::LowLevelGraphicsSoftwareRenderer(image), targetDeviceScaleFactor_(targetDeviceScaleFactor)
{
}

SoftwareRenderer::SoftwareRenderer(const juce::Image &image, juce::Point<int> origin,
                                   const juce::RectangleList<int> &clip)
    : juce::LowLevelGraphicsSoftwareRenderer(image, origin, clip)
{
}

float SoftwareRenderer::getScaleFactor()
{
    if (stack->transform.isOnlyTranslated)
        return 1.0f;
    const juce::AffineTransform t = stack->transform.getTransform();
    // At an unrotated scale of 3 by 1 the two sums are 3 and 1, so the answer is √10, about 3.16.
    return std::hypot(t.mat00 + t.mat01, t.mat10 + t.mat11);
}

juce::Image createNativeImage(juce::Image::PixelFormat format, int width, int height, bool clear)
{
    // Only RGB is switched; other formats stay as requested.
    if (Desktop::getNativeTextRendering() && format == juce::Image::RGB)
        format = juce::Image::ARGB;
    return juce::Image(format, width, height, clear, juce::SoftwareImageType());
}

} // namespace zov::toolkit
