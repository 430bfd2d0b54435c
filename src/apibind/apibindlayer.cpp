/*
 * Hands over two function pointers and loads nothing itself; the framework opens when bind is
 * called.
 */
#include "apibind/apibindlayer.h"

#include "apibind/gluebinding.h"
#include "app/startup.h"

namespace zov::apibind {

void installLayer()
{
    zov::app::ApiBindingSteps steps;
    steps.bind = &machoglue_init;
    steps.release = &machoglue_close;
    zov::app::setApiBindingSteps(steps);
}

} // namespace zov::apibind
