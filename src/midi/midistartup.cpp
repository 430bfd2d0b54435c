#include "midi/midistartup.h"

#include "midi/midibases.h"

namespace zov::midi {

void startup()
{
    fillInitSteps();
    installSchedulerSeam();
    installObjectSeams();
}

} // namespace zov::midi
