/* What a test glue framework records: each entry point called, in order, with its argument.
   The test reads the record through glue_calls after the binding has run. */
#ifndef ZOV_TESTS_APIBIND_GLUE_RECORDER_H
#define ZOV_TESTS_APIBIND_GLUE_RECORDER_H

#include <string.h>

struct glue_call {
    const char *entry;
    void *address; /* the argument of an "fset_" entry */
    long value;    /* the argument of "abi_set" */
};

enum { glue_capacity = 4096 };
static struct glue_call glue_record[glue_capacity];
static int glue_record_count;

static void glue_note(const char *entry, void *address, long value)
{
    if (glue_record_count < glue_capacity) {
        glue_record[glue_record_count].entry = entry;
        glue_record[glue_record_count].address = address;
        glue_record[glue_record_count].value = value;
    }
    ++glue_record_count; /* counts past the capacity, so that an overflow shows */
}

__attribute__((visibility("default"))) int glue_calls(const struct glue_call **calls)
{
    *calls = glue_record;
    return glue_record_count;
}

/* The last address handed to "fset_" + name, null when none was. */
__attribute__((visibility("default"))) void *glue_address(const char *name)
{
    for (int i = glue_record_count < glue_capacity ? glue_record_count : glue_capacity; i-- > 0;)
        if (strncmp(glue_record[i].entry, "fset_", 5) == 0 && strcmp(glue_record[i].entry + 5, name) == 0)
            return glue_record[i].address;
    return 0;
}

#define GLUE_ENTRY(name)                                                                           \
    __attribute__((visibility("default"))) void fset_##name(void *address)                       \
    {                                                                                              \
        glue_note("fset_" #name, address, 0);                                                      \
    }

#endif
