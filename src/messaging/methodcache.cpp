/* A two-way table per thread. */

#include "messaging/methodcache.h"

namespace zov::methodcache {

constinit thread_local Entry t_entries[SLOTS] __attribute__((tls_model("initial-exec"))) = {};

} // namespace zov::methodcache
