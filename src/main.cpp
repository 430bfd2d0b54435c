// The Zov program. For now it brings the kernel base up and goes down again; the application's
// full start-up, main loop and shut-down come with the application layer.
#include <cstdio>

#include "kernel/startup.h"
#include "kernel/symbols.h"
#include "tasks/backgroundtasks.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    zov::startKernelBase();
    std::printf("Zov: kernel base started (%lld symbols)\n", static_cast<long long>(symtab_total()));
    backgroundtask_terminate();
    return 0;
}
