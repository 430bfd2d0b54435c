/* The byte form of the value containers on the web host's channel. Each value is one type byte
   (the engine's numbering) and its payload, little-endian: bool one byte, int four, double
   eight, string and binary a 32-bit length and the bytes, list a 32-bit count and the slots,
   dictionary a 32-bit count and that many (key as a string payload, value) pairs.
   The peer is outside input: containers nest at most kMaxValueDepth deep (a deeper one is read
   and written as null, which also ends a container that holds itself), counts and lengths are
   checked against the bytes left, and anything malformed fails the whole decode. */
#ifndef ZOV_WEB_CHANNEL_VALUECODEC_H
#define ZOV_WEB_CHANNEL_VALUECODEC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "web/channel/values.h"

namespace zov::web {

inline constexpr int kMaxValueDepth = 64;

void encodeList(const CefListValue &list, std::string &out);
void encodeDictionary(const CefDictionaryValue &dictionary, std::string &out);

/* Reads one list (its type byte first) from data; advances *used by the bytes taken. Null when
   the bytes are not a whole well-formed list. */
CefRefPtr<CefListValue> decodeList(const uint8_t *data, std::size_t size, std::size_t *used);
CefRefPtr<CefDictionaryValue> decodeDictionary(const uint8_t *data, std::size_t size, std::size_t *used);

} // namespace zov::web

#endif
