/* A test external whose only entry point is "main". The symbol is named through its assembler
   name, so the compiler does not treat the function as a program's main. */
#include <zov/console.h>
#include <zov/symbols.h>

extern "C" void zovtest_mainonly_entry(void *bundle) __asm__("main");

extern "C" void zovtest_mainonly_entry(void *bundle)
{
    post("main: %s, bundle %s", static_cast<t_symbol *>(gensym("#I")->s_thing)->s_name,
         bundle ? "given" : "missing");
}
