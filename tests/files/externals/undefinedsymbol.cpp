/* A test external that cannot load: it calls a function that no library defines, and the
   loader binds every symbol at once. */
extern "C" void zovtest_defined_nowhere(void);

extern "C" void ext_main(void *)
{
    zovtest_defined_nowhere();
}
