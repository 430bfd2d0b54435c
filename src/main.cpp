// The Zov program. For now it brings the kernel, the object system and the layers built on
// them up and goes down again; the application's full start-up, main loop and shut-down come
// with the application layer.
#include <cstdio>

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/obexinit.h"
#include "tasks/tasksstartup.h"
#include "time/timestartup.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    // Each layer adds its classes to the object system's start-up before it runs.
    zov::messaging::startup();
    zov::tasks::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    zov::start_files();
    std::printf("Zov: object system started (%lld symbols)\n", static_cast<long long>(symtab_total()));
    // The object system's shut-down ends the background tasks.
    return static_cast<int>(obex_shutdown());
}
