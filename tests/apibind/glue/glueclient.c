/* An external built against the glue framework: it reaches the program only through the
   pointers the framework received at start-up. */
#include <stddef.h>

void *glue_address(const char *name);

__attribute__((visibility("default"))) int glueclient_post(const char *text)
{
    void (*post)(const char *, ...) = (void (*)(const char *, ...))glue_address("post");
    if (!post)
        return 0;
    post("%s", text);
    return 1;
}
