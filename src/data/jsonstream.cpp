/*
 * Emits JSON punctuation straight to the writer, sharing its level and first fields with
 * jsonwriter_writeentry, so hand-written members and whole dictionary entries can be mixed.
 */
#include "data/jsonstream.h"

#include "data/dictionaryinternals.h"
#include "kernel/linklist.h"

namespace zov::data {

void JsonStream::open()
{
    jsonwriter_writeindent(w_);
    jsonwriter_write(w_, "{\n");
    ++w_->level;
    saved_.push_back(w_->first);
    w_->first = 0;
}

void JsonStream::close()
{
    --w_->level;
    // Needs a matching open, as back() on an empty vector is undefined; the outer dictionary gets
    // its comma flag back.
    w_->first = saved_.back();
    saved_.pop_back();
    jsonwriter_write(w_, "\n");
    jsonwriter_writeindent(w_);
    jsonwriter_write(w_, "}\n");
}

void JsonStream::member(const char *key)
{
    // Despite its name, first is 0 until a member is written, then 1.
    if (w_->first)
        jsonwriter_write(w_, ",\n");
    w_->first = 1;
    jsonwriter_writeindent(w_);
    jsonwriter_writestring(w_, key);
    jsonwriter_write(w_, " : ");
}

void JsonStream::entries(t_dictionary *d)
{
    const t_atom_long count = linklist_getsize(d->d_linklist);
    std::vector<void *> all(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0)
        linklist_makearray(d->d_linklist, all.data(), count);
    for (void *e : all)
        jsonwriter_writeentry(static_cast<t_dictionary_entry *>(e), w_);
}

void JsonStream::openArray()
{
    jsonwriter_write(w_, "[ ");
    // Only the level changes, so a dictionary inside indents one tab deeper.
    ++w_->level;
}

void JsonStream::separator() { jsonwriter_write(w_, ", "); }

void JsonStream::closeArray()
{
    --w_->level;
    jsonwriter_write(w_, " ]");
}

} // namespace zov::data
