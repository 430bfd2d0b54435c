/* addDataStartup registers the string and dictionary classes at their places in the object
   system's start-up and installs the object system's dictionary seams (constructor dictionary,
   class prototype clone, prototype step); it runs zov::data::addJsonStartup() too. */

#include "data/datastartup.h"

#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "data/jsonblobs.h"
#include "data/stringobject.h"
#include "object/obexinit.h"

namespace zov::data {

namespace {

void startDictionaries()
{
    dictionary_initclass();
    installObjectSeams();
}

} // namespace

void addDataStartup()
{
    obex_add_registration_step(ObexStep::Strings, &string_initclass);
    obex_add_registration_step(ObexStep::Dictionaries, &startDictionaries);
    addJsonStartup();
}

} // namespace zov::data
