/* The engine-style value containers. Getters of a missing slot, or of a slot of another type,
   answer the type's zero value, as the engine's do. */
#include "web/channel/values.h"

namespace {

// Lists and dictionaries share one pattern: a getter looks its slot up without creating it and
// hands it to a typed read, while a setter first obtains a writable slot, which makes the slot if
// needed, and then assigns it. A failed lookup in a getter resolves to one shared, constant null
// slot, so callers get a reference either way. A dictionary holds two structures that must change
// together: the entries in order, and a map from each key to its index there.
const CefValueSlot &webValueNullSlot()
{
    static const CefValueSlot nullSlot;
    return nullSlot;
}

// The slot must hold exactly T, as nothing is converted: a slot set as int 5 answers 0.0 when read
// as double. Strings and binaries are copied out, but for a container only the pointer is copied,
// so changes through it show in this tree; its zero value is a null pointer.
template <class T> T webValueRead(const CefValueSlot &slot)
{
    if (const T *held = std::get_if<T>(&slot.value))
        return *held;
    return T{};
}

} // namespace

// The cases follow the order of the alternatives in the variant, so reordering or inserting one
// there means changing this switch too. The default also covers a variant left without a value by
// an exception during assignment.
CefValueType CefValueSlot::type() const
{
    switch (value.index()) {
    case 0: return VTYPE_NULL;
    case 1: return VTYPE_BOOL;
    case 2: return VTYPE_INT;
    case 3: return VTYPE_DOUBLE;
    case 4: return VTYPE_STRING;
    case 5: return VTYPE_BINARY;
    case 6: return VTYPE_DICTIONARY;
    case 7: return VTYPE_LIST;
    default: return VTYPE_INVALID;
    }
}

bool CefListValue::SetSize(std::size_t size)
{
    // Growing adds null slots and shrinking drops the tail: from 2 to 4, slots 2 and 3 read as
    // VTYPE_NULL.
    slots_.resize(size);
    return true;
}

bool CefListValue::Clear()
{
    slots_.clear();
    return true;
}

const CefValueSlot &CefListValue::slot(std::size_t index) const
{
    return index < slots_.size() ? slots_[index] : webValueNullSlot();
}

CefValueSlot &CefListValue::slotForWriting(std::size_t index)
{
    // Writing index 4 of an empty list makes five slots, with 0 to 3 null. Growth can move the
    // storage, so a slot reference obtained earlier must not be kept across it.
    if (index >= slots_.size())
        slots_.resize(index + 1);
    return slots_[index];
}

CefValueType CefListValue::GetType(std::size_t index) const
{
    // Past the end is VTYPE_INVALID, while an existing empty slot is VTYPE_NULL; the typed getters
    // answer alike for both.
    return index < slots_.size() ? slots_[index].type() : VTYPE_INVALID;
}

bool CefListValue::GetBool(std::size_t index) const { return webValueRead<bool>(slot(index)); }
int32_t CefListValue::GetInt(std::size_t index) const { return webValueRead<int32_t>(slot(index)); }
double CefListValue::GetDouble(std::size_t index) const { return webValueRead<double>(slot(index)); }
std::string CefListValue::GetString(std::size_t index) const { return webValueRead<std::string>(slot(index)); }
std::vector<uint8_t> CefListValue::GetBinary(std::size_t index) const
{
    return webValueRead<std::vector<uint8_t>>(slot(index));
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t index) const
{
    return webValueRead<CefRefPtr<CefDictionaryValue>>(slot(index));
}
CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const
{
    return webValueRead<CefRefPtr<CefListValue>>(slot(index));
}

bool CefListValue::SetNull(std::size_t index)
{
    // The slot stays in the list, so the size never shrinks here.
    slotForWriting(index).value = std::monostate{};
    return true;
}
bool CefListValue::SetBool(std::size_t index, bool value)
{
    slotForWriting(index).value = value;
    return true;
}
bool CefListValue::SetInt(std::size_t index, int32_t value)
{
    slotForWriting(index).value = value;
    return true;
}
bool CefListValue::SetDouble(std::size_t index, double value)
{
    slotForWriting(index).value = value;
    return true;
}
bool CefListValue::SetString(std::size_t index, std::string value)
{
    slotForWriting(index).value = std::move(value);
    return true;
}
bool CefListValue::SetBinary(std::size_t index, std::vector<uint8_t> value)
{
    slotForWriting(index).value = std::move(value);
    return true;
}
bool CefListValue::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value)
{
    // A null pointer is refused before the slot is requested, so a failed call neither grows the
    // list nor overwrites what was there.
    if (!value)
        return false;
    slotForWriting(index).value = std::move(value);
    return true;
}
bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value)
{
    if (!value)
        return false;
    slotForWriting(index).value = std::move(value);
    return true;
}

const CefValueSlot *CefDictionaryValue::find(const std::string &key) const
{
    const auto place = places_.find(key);
    // The pointer leads into entries_ and holds only until an entry is added or removed.
    return place == places_.end() ? nullptr : &entries_[place->second].second;
}

CefValueSlot &CefDictionaryValue::slotForWriting(const std::string &key)
{
    // The index offered is the one the appended entry will get: with two entries, a new key is
    // mapped to 2 and then stored at 2. For a known key try_emplace leaves the map alone and
    // yields the existing place.
    const auto [place, added] = places_.try_emplace(key, entries_.size());
    if (added)
        entries_.emplace_back(key, CefValueSlot{});
    return entries_[place->second].second;
}

bool CefDictionaryValue::Clear()
{
    // Both must be emptied: a key left in places_ would point past the end of entries_.
    entries_.clear();
    places_.clear();
    return true;
}

bool CefDictionaryValue::GetKeys(std::vector<std::string> &keys) const
{
    keys.clear();
    for (const auto &entry : entries_)
        keys.push_back(entry.first);
    return true;
}

bool CefDictionaryValue::Remove(const std::string &key)
{
    const auto place = places_.find(key);
    if (place == places_.end())
        return false;
    // The index is copied out because erasing the map element invalidates the iterator.
    const std::size_t removed = place->second;
    places_.erase(place);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
    // Entries behind the removed one have moved down by one, so their indices are rewritten:
    // removing a from a, b, c puts b at 0 and c at 1. This makes a removal linear in the number of
    // entries.
    for (std::size_t i = removed; i < entries_.size(); ++i)
        places_[entries_[i].first] = i;
    return true;
}

CefValueType CefDictionaryValue::GetType(const std::string &key) const
{
    const CefValueSlot *slot = find(key);
    return slot ? slot->type() : VTYPE_INVALID;
}

namespace {
const CefValueSlot &webValueEntry(const CefValueSlot *slot) { return slot ? *slot : webValueNullSlot(); }
} // namespace

bool CefDictionaryValue::GetBool(const std::string &key) const { return webValueRead<bool>(webValueEntry(find(key))); }
int32_t CefDictionaryValue::GetInt(const std::string &key) const
{
    return webValueRead<int32_t>(webValueEntry(find(key)));
}
double CefDictionaryValue::GetDouble(const std::string &key) const
{
    return webValueRead<double>(webValueEntry(find(key)));
}
std::string CefDictionaryValue::GetString(const std::string &key) const
{
    return webValueRead<std::string>(webValueEntry(find(key)));
}
std::vector<uint8_t> CefDictionaryValue::GetBinary(const std::string &key) const
{
    return webValueRead<std::vector<uint8_t>>(webValueEntry(find(key)));
}
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const std::string &key) const
{
    return webValueRead<CefRefPtr<CefDictionaryValue>>(webValueEntry(find(key)));
}
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const std::string &key) const
{
    return webValueRead<CefRefPtr<CefListValue>>(webValueEntry(find(key)));
}

bool CefDictionaryValue::SetNull(const std::string &key)
{
    // The key remains and HasKey still answers true; Remove is what takes it out.
    slotForWriting(key).value = std::monostate{};
    return true;
}
bool CefDictionaryValue::SetBool(const std::string &key, bool value)
{
    slotForWriting(key).value = value;
    return true;
}
bool CefDictionaryValue::SetInt(const std::string &key, int32_t value)
{
    slotForWriting(key).value = value;
    return true;
}
bool CefDictionaryValue::SetDouble(const std::string &key, double value)
{
    slotForWriting(key).value = value;
    return true;
}
bool CefDictionaryValue::SetString(const std::string &key, std::string value)
{
    slotForWriting(key).value = std::move(value);
    return true;
}
bool CefDictionaryValue::SetBinary(const std::string &key, std::vector<uint8_t> value)
{
    slotForWriting(key).value = std::move(value);
    return true;
}
bool CefDictionaryValue::SetDictionary(const std::string &key, CefRefPtr<CefDictionaryValue> value)
{
    // Checked before slotForWriting, so a refused null does not leave a new key behind or disturb
    // an old value.
    if (!value)
        return false;
    slotForWriting(key).value = std::move(value);
    return true;
}
bool CefDictionaryValue::SetList(const std::string &key, CefRefPtr<CefListValue> value)
{
    if (!value)
        return false;
    slotForWriting(key).value = std::move(value);
    return true;
}
