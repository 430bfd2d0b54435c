/*
 * Hooks the MIDI layer into the kernel's start-up; the seam record is read, changed and written
 * back, keeping its other entries.
 */
#include "midi/midistartup.h"

#include "kernel/classicseams.h"
#include "midi/midibases.h"
#include "midi/midiseq.h"
#include "objects/classicobjects.h"

namespace zov::midi {

void startup()
{
    fillInitSteps();
    installSchedulerSeam();
    installObjectSeams();
    ClassicSeams seams = classicSeams();
    seams.midiseqNew = &midiseq_new;
    setClassicSeams(seams);
    zov::objects::setInitStep("follow", &follow_initclass);
}

} // namespace zov::midi
