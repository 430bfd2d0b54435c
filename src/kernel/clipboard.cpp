#include "kernel/clipboard.h"

#include "kernel/atomtext.h"
#include "kernel/messagebuffer.h"

extern "C" long clipboard_tobinbuf(void *b, char **text, long size)
{
    /* Clipboard text of this kind was written for the older reader. */
    long previous = cmdlex_setoldreadatom(1);
    long result = binbuf_text(b, text, size);
    cmdlex_setoldreadatom(previous);
    return result;
}
