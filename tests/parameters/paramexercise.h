/* Any bytes as units, a typed text and a value: the parameter's value text and text to value
   for every type and unit style, then freed. The fuzz target "parameters" runs it too. */
#ifndef ZOV_TESTS_PARAMETERS_PARAMEXERCISE_H
#define ZOV_TESTS_PARAMETERS_PARAMEXERCISE_H

#include <string>

namespace zovtest::parameters {

/* Checks that every text written is terminated inside its buffer and every value read is
   returned; nothing outlives the call. The layers must be started (parameter layer included). */
void exerciseUnitBytes(const std::string &bytes);

} // namespace zovtest::parameters

#endif
