#include "midi/midistartup.h"

#include "kernel/classicseams.h"
#include "midi/midibases.h"
#include "midi/midiseq.h"

namespace zov::midi {

void startup()
{
    fillInitSteps();
    installSchedulerSeam();
    installObjectSeams();
    ClassicSeams seams = classicSeams();
    seams.midiseqNew = &midiseq_new;
    setClassicSeams(seams);
}

} // namespace zov::midi
