/* Sending a message whose arguments are held in some form other than an atom list: a text to
   parse, a message buffer, another object's attribute value or value, a format and its values,
   one number, symbol or object, or a plain array. Each form is turned into a temporary atom
   list, used once and freed.

   object_method_<form> sends the atoms with object_method_typed and answers what it answers.
   call_method_<form> calls the given function directly as
       function(object, selector, count, atoms, return atom)
   and answers its result, or -2 when the function is null (the form is still converted and
   freed). The return atom may be null in both families.

   When a large array cannot be allocated the message still goes out with the count and a null
   atom array, so methods reached this way must accept a null array. A null plain array or a
   negative count sends no atoms. */
#ifndef ZOV_OBJECT_METHODFORMS_H
#define ZOV_OBJECT_METHODFORMS_H

#include "kernel/types.h"
#include "zov/methodforms.h"

#endif
