#include "files/filedbservices.h"

extern "C" {

long zovdb_addfile(const char *, long) { return -1; }
long zovdb_addfolder(short) { return 0; }
void zovdb_enablenotifications(long) {}
void zovdb_pathname_conform(const char *, char *) {}
long zovdb_removefile(const char *) { return -1; }
void zovdb_removefolder(short) {}
void zovdb_setdroponquit(void) {}
void zovdb_transaction_end(void) {}
void zovdb_transaction_start(void) {}
void zovdb_user_singleton_add(const char *) {}
long zovdb_user_singleton_exists(const char *) { return 0; }
void zovdb_user_singleton_remove(const char *) {}

} // extern "C"
