/* What the file layer needs of the file browser's database. This system keeps no file
   database: each service is a stub with a fixed answer. */
#ifndef ZOV_FILES_FILEDBSERVICES_H
#define ZOV_FILES_FILEDBSERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

long zovdb_addfile(const char *fullname, long flag);         /* -1 */
long zovdb_addfolder(short path);                             /* 0 */
void zovdb_enablenotifications(long flag);
void zovdb_pathname_conform(const char *src, char *dst);      /* writes nothing */
long zovdb_removefile(const char *fullname);                  /* -1 */
void zovdb_removefolder(short path);
void zovdb_setdroponquit(void);
void zovdb_transaction_end(void);
void zovdb_transaction_start(void);
void zovdb_user_singleton_add(const char *fullname);
long zovdb_user_singleton_exists(const char *fullname);       /* 0 */
void zovdb_user_singleton_remove(const char *fullname);

#ifdef __cplusplus
}
#endif

#endif
