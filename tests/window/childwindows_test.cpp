/* Windows tied to a parent window: the device holder over a host window's content area, its
   following of the host's moves and of the device component, and its end with the component. */
#include <gtest/gtest.h>

#include "window/childwindows.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

using ChildWindows = WindowTest;

struct Host : juce::Component {
    explicit Host(juce::Point<int> at)
    {
        setBounds(at.x, at.y, 400, 300);
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
    }
    ~Host() override { removeFromDesktop(); }
};

unsigned long nativeOf(juce::Component &c) { return reinterpret_cast<unsigned long>(c.getPeer()->getNativeHandle()); }

TEST_F(ChildWindows, TheHolderSitsOverTheDeviceSpotAndFollowsHostAndDevice)
{
    Host host({100, 200});
    ASSERT_TRUE(pumpUntil([&] { return host.isShowing(); }));
    pump(50);
    const juce::Point<int> content = host.getScreenPosition();
    juce::Component device;
    device.setBounds(10, 20, 120, 80);
    juce::Component::SafePointer<zov::window::UvraDeviceCompHolder> holder(
        zov::window::AddAsChildWindow(&device, nativeOf(host)));
    ASSERT_NE(holder.getComponent(), nullptr);
    // (10, 20) inside a content area at (100, 200): the holder at (110, 220), the device at its origin.
    EXPECT_EQ(holder->getScreenBounds(), juce::Rectangle<int>(10, 20, 120, 80) + content);
    EXPECT_EQ(device.getBounds(), juce::Rectangle<int>(0, 0, 120, 80));
    EXPECT_EQ(zov::window::parentWindowOf(holder.getComponent()), nativeOf(host));

    // The device code moves its component in host-content coordinates: the holder window follows.
    device.setBounds(50, 60, 100, 90);
    EXPECT_EQ(holder->getScreenBounds(), juce::Rectangle<int>(50, 60, 100, 90) + content);
    EXPECT_EQ(device.getPosition(), juce::Point<int>());
    // The host moves: the holder moves with it.
    const juce::Point<int> before = holder->getScreenPosition();
    host.setTopLeftPosition(host.getX() + 30, host.getY() + 40);
    EXPECT_EQ(holder->getScreenPosition(), before + juce::Point<int>(30, 40));

    // Hidden, the device takes its holder along, and the host forgets it.
    device.setVisible(false);
    ASSERT_TRUE(pumpUntil([&] { return holder == nullptr; }));
    EXPECT_EQ(device.getParentComponent(), nullptr) << "the device component is not the holder's to delete";
}

TEST_F(ChildWindows, AComponentWithoutANativeWindowIsLeftAlone)
{
    Host host({300, 300});
    juce::Component loose;
    zov::window::AssociateWithParent(&loose, &host);
    EXPECT_EQ(zov::window::parentWindowOf(&loose), 0u);
    zov::window::DisassociateFromParent(&loose);
    zov::window::MakeParentKeyWindow(&loose);
    zov::window::DisassociateFromParent(nullptr);
}

TEST_F(ChildWindows, AChildHandsTheKeyboardBackToItsParent)
{
    Host host({200, 200});
    host.setWantsKeyboardFocus(true);
    Host child({250, 250});
    ASSERT_TRUE(pumpUntil([&] { return host.isShowing() && child.isShowing(); }));
    zov::window::AssociateWithParent(&child, &host);
    EXPECT_EQ(zov::window::parentWindowOf(&child), nativeOf(host));
    child.toFront(true);
    pump(50);
    zov::window::MakeParentKeyWindow(&child);
    EXPECT_TRUE(pumpUntil([&] { return host.getPeer()->isFocused(); }));
    zov::window::DisassociateFromParent(&child);
    EXPECT_EQ(zov::window::parentWindowOf(&child), 0u);
}

} // namespace
