/* Bringing the kernel base up and down, in the order the rest of the system relies on. */
#ifndef ZOV_KERNEL_STARTUP_H
#define ZOV_KERNEL_STARTUP_H

#ifdef __cplusplus
namespace zov {

/* The kernel base's start-up: system identity, the thread layer (the calling thread becomes
   the main thread), the symbol table with the common symbols, and the small-block heaps.
   Runs once per process; later calls do nothing, so every test program and the application
   start the kernel the same way. */
void startKernelBase();

/* Whether the kernel base has been started in this process. */
bool kernelBaseStarted();

} // namespace zov
#endif

#endif
