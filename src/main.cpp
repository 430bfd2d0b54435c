// The Zov program. For now it brings the kernel base and the object system up and goes down
// again; the application's full start-up, main loop and shut-down come with the application
// layer.
#include <cstdio>

#include "kernel/symbols.h"
#include "object/obexinit.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    zov::start_object_system();
    std::printf("Zov: object system started (%lld symbols)\n", static_cast<long long>(symtab_total()));
    return static_cast<int>(obex_shutdown());
}
