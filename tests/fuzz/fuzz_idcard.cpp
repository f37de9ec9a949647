// Every reader of ID-card templates on arbitrary 512-byte cards.  The first
// input byte chooses whether the CRC is made valid, so the readers get past
// their checks and meet hostile counts, lengths and slots.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> id(512, 0);
    std::memcpy(id.data(), data + 1, size - 1 < 512 ? size - 1 : 512);
    if (data[0] & 1) id[511] = CRC8_BlockChecksum(id.data(), 511);
    std::vector<uint8_t> out(1024), copy;
    TzdStruct d;
    TransTzIDtoISO(id.data(), out.data(), 256, 360);
    pvTransIDCard_ISO2005(id.data(), out.data());
    TransTempletStandardT04_QB(id.data(), out.data());
    TransTempletStandardT04_PV(id.data(), out.data());
    TransTempletStandardT04_PV_20140523(id.data(), out.data());
    TransTempletStandardT04_QB_org(id.data(), out.data());
    DecodeStandardTemplet(id.data(), &d, data[0] >> 7);
    if (DecodeTzData_PV(id.data(), &d) == 0) {
        copy = id;
        CodeToStandard_PV(&d, copy.data());
    }
    if (DecodeTzData_PV140511(id.data(), &d) == 0) {
        copy = id;
        CodeToStandard_PV140511(&d, copy.data());
    }
    copy = id;
    TransTempletStandard140511TStandard(copy.data(), 512, 512);
    copy = id;
    TransTempletStandard0603TStandard(copy.data(), data[0] >> 1 & 1);
    copy = id;
    AdjustTzQuality(copy.data());
    RecoverTzQuality(copy.data());
    return 0;
}
