// The capture's finger measure CalcFingerArea_KR71, from libfpalgo's source of
// the three area variants; the other two are libfpalgo's own and stay out of
// this library.
#define FP_FINGER_AREA_KR71_ONLY 1
#include "../algo/extract/finger_area.cpp"
