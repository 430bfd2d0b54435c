/* The file layer's error codes: the platform's file-manager codes as signed 16-bit values,
   made from errno in one place. */
#ifndef ZOV_FILES_FILEERRORS_H
#define ZOV_FILES_FILEERRORS_H

namespace zov::files {

enum : short {
    kFileEnd = -39,      /* end of file */
    kFileIoError = -36,  /* any other failure */
    kFileMissing = -43,  /* no such file or folder */
    kFileRefused = -5000 /* permission refused */
};

/* The code for an errno value (0 for 0). */
short fileErrorFromErrno(int error);

} // namespace zov::files

#endif
