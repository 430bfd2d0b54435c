/* Text for markup: names and database texts escaped before they go between tags. A library of
   its own below the file browser's, whose details texts are markup. */
#ifndef ZOV_DOCS_MARKUP_TEXT_MARKUPTEXT_H
#define ZOV_DOCS_MARKUP_TEXT_MARKUPTEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The text with "&", "<", ">" and "\"" written "&#0038;", "&#0060;", "&#0062;" and "&#0034;"
   in a new buffer the caller frees with sysmem_freeptr (null when it cannot be made); the
   exact copy when it holds none of them. A null text reads as empty. */
void markup_escapedtext_util(const char *text, char **out);

#ifdef __cplusplus
}
#endif

#endif
