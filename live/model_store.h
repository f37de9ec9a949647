// Assembly of an embedded weight store from its base64 chunks.
#ifndef FPLIVE_MODEL_STORE_H
#define FPLIVE_MODEL_STORE_H

#include "fplive_engine.h"

namespace fplive {

// Joins `count` NUL-terminated chunks (which must add up to exactly
// text_len characters) and decodes them into out (decoded_len bytes).
// 0 on success; -1 when the lengths differ, the text does not decode to
// exactly decoded_len bytes, or memory runs out.  Never writes past either
// work buffer or past decoded_len bytes of out.
int assemble_store(const char* const* chunks, int count, int text_len, int decoded_len,
                   unsigned char* out);

}  // namespace fplive

#endif  // FPLIVE_MODEL_STORE_H
