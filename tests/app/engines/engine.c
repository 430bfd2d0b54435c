/* A stand-in audio engine. Its entry records the argument it got; inside the program it also
   installs a quit task and queues a low-priority call that each print a line, so a run from
   outside can see that the engine loaded, that the main loop serves, and that quit tasks ran. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

long engine_calls = 0;
long engine_argument = -1;

static void quitTaskRan(void *arg)
{
    (void)arg;
    fputs("engine: quit task ran\n", stdout);
    fflush(stdout);
}

static void mainLoopServed(void *x, void *s, short argc, void *argv)
{
    (void)x;
    (void)s;
    (void)argc;
    (void)argv;
    fputs("engine: ready\n", stdout);
    fflush(stdout);
}

void z_sysinit(long argument)
{
    ++engine_calls;
    engine_argument = argument;
    void *(*install)(void (*)(void *), void *) = (void *(*)(void (*)(void *), void *))dlsym(RTLD_DEFAULT, "quittask_install");
    void *(*deferLow)(void *, void *, void *, short, void *) =
        (void *(*)(void *, void *, void *, short, void *))dlsym(RTLD_DEFAULT, "defer_low");
    if (install)
        install(&quitTaskRan, 0);
    if (deferLow)
        deferLow(0, (void *)&mainLoopServed, 0, 0, 0);
}
