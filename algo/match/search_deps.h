// Functions of the ID matcher and the spectrum quick matcher that the 1:N
// search calls; the public engine header declares them.
#ifndef FPALGO_MATCH_SEARCH_DEPS_H
#define FPALGO_MATCH_SEARCH_DEPS_H

#include "fpalgo_engine.h"

#endif
