/* One value range of a component: reached when a value v has low <= v <= high (as floats);
   hit is 0 while the range is open and 1 once it has been reached. The test log reads it. */
#ifndef RUVO_COMPONENTRANGE_H
#define RUVO_COMPONENTRANGE_H

struct ComponentRange {
    float low;
    float high;
    float hit;
};

#endif
