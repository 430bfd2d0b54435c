/* The patcher windows' find bar: the toolkit's bar, which only keeps texts and tells its master,
   driven by the view through the view layer's interface. Made in each frame, main thread. */
#include "app/patcherfindbar.h"

#include "toolkit/findbar/findcomponent.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"

namespace zov::app {

namespace {

class PatcherFindBar : public zov::toolkit::FindComponent, public zov::view::ViewFindBar {
public:
    PatcherFindBar() : FindComponent(true) {}

    void setFindMaster(t_object *master) override { FindComponent::setFindMaster(master); }
    std::string findText() const override { return getFindText().toStdString(); }
    void setFindText(const std::string &text) override { FindComponent::setFindText(juce::String::fromUTF8(text.c_str())); }
    unsigned findFlags() const override { return getFindFlags(); }
    void setFindFlags(unsigned flags) override { FindComponent::setFindFlags(flags); }
    void setFindResult1Text(const std::string &text) override
    {
        FindComponent::setFindResult1Text(juce::String::fromUTF8(text.c_str()));
    }
    void setFindResult2Text(const std::string &text) override
    {
        FindComponent::setFindResult2Text(juce::String::fromUTF8(text.c_str()));
    }
    void setFindEnablement(bool enabled) override { FindComponent::setFindEnablement(enabled); }
    void setSelectAllVisible(bool shown) override { FindComponent::setSelectAllVisible(shown); }
    void activateFind(bool activate) override { FindComponent::activateFind(activate); }
};

juce::Component *makePatcherFindBar(t_object *) { return new PatcherFindBar; }

} // namespace

void installPatcherFindBar() { zov::window::setFindBarMaker(&makePatcherFindBar); }

} // namespace zov::app
