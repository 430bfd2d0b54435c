#include "toolkit/interfacecolours.h"

#include <atomic>

namespace zov::toolkit {

namespace {
std::atomic<InterfaceColourLookup> installed{nullptr};
}

void setInterfaceColourLookup(InterfaceColourLookup lookup) { installed.store(lookup); }

juce::Colour interfaceColour(const char *name, juce::Colour fallback)
{
    juce::Colour found;
    const InterfaceColourLookup lookup = installed.load();
    if (lookup && lookup(name, found))
        return found;
    return fallback;
}

} // namespace zov::toolkit
