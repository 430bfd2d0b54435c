/* errno maps here and nowhere else: -39 end of file, -43 missing, -5000 refused, every other
   error -36. */

#include "files/fileerrors.h"

#include <cerrno>

namespace zov::files {

short fileErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
    case ENOTDIR:
        return kFileMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return kFileRefused;
    default:
        return kFileIoError;
    }
}

} // namespace zov::files
