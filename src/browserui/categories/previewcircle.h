/* The audio owner's play circle: the toolkit's ring bound to an owner and a file, whose clicks
   ask the owner to play ("resume") or pause the file. The panel owns it; the owner holds it
   through a safe pointer. */
#ifndef ZOV_BROWSERUI_CATEGORIES_PREVIEWCIRCLE_H
#define ZOV_BROWSERUI_CATEGORIES_PREVIEWCIRCLE_H

#include "kernel/types.h"
#include "toolkit/boxes/playcirclecomponent.h"

namespace zov::browserui {

class PreviewCircle : public zov::toolkitboxes::PlayCircleComponent {
public:
    explicit PreviewCircle(t_object *owner) : owner(owner) {}
    /* The row's file, set by the panel when it shows the circle in a row. */
    void setFile(t_symbol *name) { file = name; }
    t_symbol *getFile() const { return file; }
    /* Idle again: the play mark and an empty ring. */
    void reset();
    /* What a click does: play (resume) the file when idle, else pause. */
    void toggle();
    void mouseDown(const juce::MouseEvent &) override { toggle(); }

private:
    t_object *owner;
    t_symbol *file = nullptr;
};

} // namespace zov::browserui

#endif
