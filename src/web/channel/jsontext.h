/* Texts as JSON strings, for what the program and the web host hand to pages. */
#ifndef ZOV_WEB_CHANNEL_JSONTEXT_H
#define ZOV_WEB_CHANNEL_JSONTEXT_H

#include <string>
#include <string_view>

namespace zov::web {

/* The text as a JSON string: quoted, with '"', '\\' and controls escaped. */
void appendJsonString(std::string &out, std::string_view text);

} // namespace zov::web

#endif
