/* Any bytes as units, a typed text and a value: the parameter's value text and text to value
   for every type and unit style, then freed. The fuzz target "parameters" runs it too. */
#ifndef ZOV_TESTS_PARAMETERS_PARAMEXERCISE_H
#define ZOV_TESTS_PARAMETERS_PARAMEXERCISE_H

#include <string>

namespace zovtest::parameters {

/* Checks that every text written is terminated inside its buffer and every value read is
   returned; nothing outlives the call. The layers must be started (parameter layer included). */
void exerciseUnitBytes(const std::string &bytes);

/* Any bytes as the host's value JSON, blob and remote JSON for a hub holding a parameter of
   every type and visibility; then the hub's own JSON, which must read back. The patcher layers
   must be started (the parameter layer installed). The fuzz target "paramhub" runs it too. */
void exerciseHubBytes(const std::string &bytes);

} // namespace zovtest::parameters

#endif
