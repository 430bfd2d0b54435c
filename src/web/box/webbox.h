/* "jweb", the box that shows a web page in a patcher. */
#ifndef ZOV_WEB_BOX_WEBBOX_H
#define ZOV_WEB_BOX_WEBBOX_H

namespace zov::webbox {

/* Adds the set-up of "jweb" and of the box-less "zovcefbrowser" to the classes the patcher
   layer makes. */
void install();

} // namespace zov::webbox

#endif
