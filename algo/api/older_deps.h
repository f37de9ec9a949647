// The older matching family scores through the ID matcher of the engine
// header.
#ifndef FPALGO_API_OLDER_DEPS_H
#define FPALGO_API_OLDER_DEPS_H

#include "fpalgo_engine.h"

#endif
