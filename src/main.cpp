// The Zov program. For now it brings the kernel base, the object system and the file layer up
// and goes down again; the application's full start-up, main loop and shut-down come with the
// application layer.
#include <cstdio>

#include "files/filesstartup.h"
#include "kernel/startup.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    zov::startKernelBase();
    zov::start_object_system();
    zov::start_files();
    std::printf("Zov: kernel base started (%lld symbols)\n", static_cast<long long>(symtab_total()));
    return 0;
}
