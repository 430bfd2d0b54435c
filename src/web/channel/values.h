/* The value containers that cross to the web host and back: a list of typed slots and a
   dictionary of typed entries under text keys, with the eight value types the page bridge
   knows. They are plain data (no locks): each message owns its own tree. */
#ifndef ZOV_WEB_CHANNEL_VALUES_H
#define ZOV_WEB_CHANNEL_VALUES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

enum CefValueType {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

template <class T> using CefRefPtr = std::shared_ptr<T>;

class CefListValue;
class CefDictionaryValue;

/* One slot or entry. A slot that was never set holds null. */
struct CefValueSlot {
    std::variant<std::monostate, bool, int32_t, double, std::string, std::vector<uint8_t>,
                 CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>
        value;
    CefValueType type() const;
};

class CefListValue {
public:
    static CefRefPtr<CefListValue> Create() { return std::make_shared<CefListValue>(); }

    std::size_t GetSize() const { return slots_.size(); }
    bool SetSize(std::size_t size);
    bool Clear();
    CefValueType GetType(std::size_t index) const;
    bool GetBool(std::size_t index) const;
    int32_t GetInt(std::size_t index) const;
    double GetDouble(std::size_t index) const;
    std::string GetString(std::size_t index) const;
    std::vector<uint8_t> GetBinary(std::size_t index) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;
    CefRefPtr<CefListValue> GetList(std::size_t index) const;

    /* A setter past the end grows the list to hold the index, as the engine's does. */
    bool SetNull(std::size_t index);
    bool SetBool(std::size_t index, bool value);
    bool SetInt(std::size_t index, int32_t value);
    bool SetDouble(std::size_t index, double value);
    bool SetString(std::size_t index, std::string value);
    bool SetBinary(std::size_t index, std::vector<uint8_t> value);
    bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);
    bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

    const CefValueSlot &slot(std::size_t index) const;
    CefValueSlot &slotForWriting(std::size_t index);

private:
    std::vector<CefValueSlot> slots_;
};

/* Keys keep the order in which they were first set; setting a key again keeps its place. A
   key's place is also hashed, so that filling a dictionary of many keys (a page's, a patcher's)
   is not quadratic. */
class CefDictionaryValue {
public:
    static CefRefPtr<CefDictionaryValue> Create() { return std::make_shared<CefDictionaryValue>(); }

    std::size_t GetSize() const { return entries_.size(); }
    bool Clear();
    bool HasKey(const std::string &key) const { return find(key) != nullptr; }
    bool GetKeys(std::vector<std::string> &keys) const;
    bool Remove(const std::string &key);
    CefValueType GetType(const std::string &key) const;
    bool GetBool(const std::string &key) const;
    int32_t GetInt(const std::string &key) const;
    double GetDouble(const std::string &key) const;
    std::string GetString(const std::string &key) const;
    std::vector<uint8_t> GetBinary(const std::string &key) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(const std::string &key) const;
    CefRefPtr<CefListValue> GetList(const std::string &key) const;

    bool SetNull(const std::string &key);
    bool SetBool(const std::string &key, bool value);
    bool SetInt(const std::string &key, int32_t value);
    bool SetDouble(const std::string &key, double value);
    bool SetString(const std::string &key, std::string value);
    bool SetBinary(const std::string &key, std::vector<uint8_t> value);
    bool SetDictionary(const std::string &key, CefRefPtr<CefDictionaryValue> value);
    bool SetList(const std::string &key, CefRefPtr<CefListValue> value);

    const std::vector<std::pair<std::string, CefValueSlot>> &entries() const { return entries_; }
    CefValueSlot &slotForWriting(const std::string &key);

private:
    const CefValueSlot *find(const std::string &key) const;
    std::vector<std::pair<std::string, CefValueSlot>> entries_;
    std::unordered_map<std::string, std::size_t> places_; // key -> its index in entries_
};

#endif
