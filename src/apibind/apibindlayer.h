/* The external-binding layer's entry for the program: fills the application's seam
   (app/startup.h) with machoglue_init and machoglue_close. Called by main before start-up. */
#ifndef ZOV_APIBIND_APIBINDLAYER_H
#define ZOV_APIBIND_APIBINDLAYER_H

namespace zov::apibind {

void installLayer();

} // namespace zov::apibind

#endif
