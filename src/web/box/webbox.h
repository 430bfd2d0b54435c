/* "jweb", the box that shows a web page in a patcher. */
#ifndef ZOV_WEB_BOX_WEBBOX_H
#define ZOV_WEB_BOX_WEBBOX_H

namespace zov::webbox {

/* Adds the class's set-up to the box classes the patcher layer makes. */
void install();

} // namespace zov::webbox

#endif
