/* The records external code reads directly keep their layout, seen from C through the public
   headers alone. */
#include <stddef.h>

#include <zov/zov.h>

/* Compiling is the whole test: each assertion checks a size, a field offset or a constant at
   compile time, so a change to one of them stops the build with the quoted text and nothing has to
   run. The numbers are those of a 64-bit build with 8-byte pointers, where a symbol takes 16 bytes
   and an object header 32. */
_Static_assert(sizeof(t_atom_long) == 8 && sizeof(t_atom_float) == 8, "64-bit numbers");
_Static_assert(sizeof(t_symbol) == 2 * sizeof(void *), "a symbol is its text and its binding");
_Static_assert(offsetof(t_symbol, s_name) == 0 && offsetof(t_symbol, s_thing) == sizeof(void *), "symbol fields");
/* The value starts at byte 8 whatever the type field's own width, so atom i of an array lies at
   byte 16 * i. */
_Static_assert(sizeof(t_atom) == 16 && offsetof(t_atom, a_w) == 8, "an atom is a type and an 8-byte value");
_Static_assert(offsetof(t_object, o_messlist) == 0 && offsetof(t_object, o_magic) == 8, "object header");
_Static_assert(offsetof(t_object, o_inlet) == 16 && offsetof(t_object, o_outlet) == 24, "object ports");
_Static_assert(sizeof(t_object) == 32, "the object header is four words");
_Static_assert(ATOM_LONG == 1 && ATOM_FLOAT == 2 && ATOM_SYMBOL == 3 && ATOM_OBJECT == 4 && ATOM_VARLIST == 8,
               "atom type codes");
_Static_assert(OBJECT_VALIDITY == 0x68CEBD9B, "the validity word");

/* Records a caller allocates and the program fills. */
_Static_assert(sizeof(t_jmatrix) == 6 * sizeof(double) && offsetof(t_jmatrix, x0) == 32, "a matrix is six doubles");
_Static_assert(sizeof(t_jgraphics_font_extents) == 5 * sizeof(double), "font extents");
_Static_assert(sizeof(t_datetime) == 7 * sizeof(uint32_t) && offsetof(t_datetime, millisecond) == 24, "date and time");
_Static_assert(sizeof(t_fileinfo) == 16 && offsetof(t_fileinfo, flags) == 12, "file information");
_Static_assert(sizeof(t_rgb16) == 6, "a 16-bit colour");
_Static_assert(offsetof(t_atombuf, a_argv) == 8, "an atom buffer is a count, then its atoms");
_Static_assert(offsetof(t_parameter_notify_data, atoms) == 2 * sizeof(long), "a parameter notification");
