/* The inspector layer (src/panels/inspector, above this one) installs its start-up step here:
   its classes, after the window classes they build on. Until it does, none of them register
   and nothing reads or writes the recent attributes. */
#ifndef ZOV_APP_INSPECTORSTEPS_H
#define ZOV_APP_INSPECTORSTEPS_H

namespace zov::app {

struct InspectorSteps {
    void (*classes)() = nullptr;
};
void setInspectorSteps(const InspectorSteps &steps);

} // namespace zov::app

#endif
