// Run-time options of a network and its extractors.
#ifndef FPLIVE_NCNN_OPTION_H
#define FPLIVE_NCNN_OPTION_H

namespace ncnn {

class Allocator;
class Workers;

class Option {
public:
    bool lightmode = true;  // release intermediate blobs once consumed
    int num_threads = 1;    // threads per layer: the caller and num_threads - 1 workers
    Allocator* blob_allocator = nullptr;  // memory of the layers' outputs
    // AVX2/FMA kernels where the CPU has them; false forces the portable
    // kernels (results then differ in the last bits only).
    bool use_avx2 = true;
    // The helper threads of an extraction (set by the extractor); null: the
    // layers run on the calling thread alone.
    Workers* workers = nullptr;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_OPTION_H
