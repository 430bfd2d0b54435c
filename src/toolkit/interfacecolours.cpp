/*
 * Keeps the two colour lookups that another layer installs, and answers colour queries through
 * them or with the caller's fallbacks.
 */
#include "toolkit/interfacecolours.h"

#include <atomic>

namespace zov::toolkit {

namespace {
std::atomic<InterfaceColourLookup> installed{nullptr};
std::atomic<InterfaceColourPairLookup> installedPair{nullptr};
} // namespace

void setInterfaceColourLookup(InterfaceColourLookup lookup) { installed.store(lookup); }

void setInterfaceColourPairLookup(InterfaceColourPairLookup lookup) { installedPair.store(lookup); }

juce::Colour interfaceColour(const char *name, juce::Colour fallback)
{
    juce::Colour found;
    // Loaded once, so the null test and the call use the same pointer.
    const InterfaceColourLookup lookup = installed.load();
    if (lookup && lookup(name, found))
        return found;
    return fallback;
}

std::pair<juce::Colour, juce::Colour> interfaceColours(const char *name, juce::Colour firstFallback,
                                                       juce::Colour secondFallback)
{
    // Starting from the fallbacks keeps the second one when the entry writes just its first
    // colour.
    std::pair<juce::Colour, juce::Colour> found{firstFallback, secondFallback};
    const InterfaceColourPairLookup lookup = installedPair.load();
    // A refusing lookup may have written already, so the fallbacks are returned afresh.
    if (!lookup || !lookup(name, found.first, found.second))
        return {firstFallback, secondFallback};
    return found;
}

} // namespace zov::toolkit
