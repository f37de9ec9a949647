// A network read from a binary description and a weight stream in memory, and
// the extractor that runs it.  The API is the subset of ncnn's that libfplive
// uses, so that a real ncnn can be linked instead.
#ifndef FPLIVE_NCNN_NET_H
#define FPLIVE_NCNN_NET_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "allocator.h"
#include "layer.h"
#include "mat.h"
#include "option.h"
#include "workers.h"

// This layer set also offers bounded loads (pointer and size).
#define FPLIVE_NCNN_BOUNDED_LOAD 1

namespace ncnn {

class Extractor;

// What an extraction needs beside the network: its blob memory and its
// helper threads.
struct Workspace {
    PoolAllocator pool;
    std::unique_ptr<Workers> workers;
};

class Net {
public:
    Net() = default;
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    // Reads a binary description; returns the bytes consumed, or -1 when the
    // description is malformed (the network is then empty).  The forms
    // without a size trust the buffer to be long enough.
    int load_param(const unsigned char* mem, size_t size);
    int load_param(const unsigned char* mem);
    // Reads the weight stream for the loaded description, copying every
    // value; returns the bytes consumed, or -1 on a short or malformed
    // stream (the network then refuses to run).
    int load_model(const unsigned char* mem, size_t size);
    int load_model(const unsigned char* mem);
    void clear();
    Extractor create_extractor() const;

    const std::vector<Layer*>& layers() const { return layers_; }

    Option opt;

private:
    friend class Extractor;
    void find_fusions();
    std::vector<Layer*> layers_;
    std::vector<int> producers_;  // blob index -> layer index
    // For a convolution whose output goes only to a PReLU: that layer's
    // index, else -1.  The extractor runs the pair as one pass.
    std::vector<int> fused_prelu_;
    // For an expanding 1x1 convolution, its PReLU, a depthwise 3x3
    // convolution and its PReLU, each alone consuming the one before: the
    // last PReLU's index at the first layer, else -1.  The extractor runs
    // the four as one pass.
    std::vector<int> fused_block_;
    // For a 1x1 convolution whose output goes only to an addition: that
    // layer's index, else -1.  The extractor adds as the convolution stores.
    std::vector<int> fused_add_;
    bool weights_loaded_ = false;
    // The blob memory and helper threads of the last finished extraction,
    // handed to the next one so that repeated predictions reuse them.  Taken
    // and given back by atomic exchange: concurrent extractors simply get
    // workspaces of their own.
    mutable std::atomic<Workspace*> spare_{nullptr};
};

class Extractor {
public:
    Extractor(Extractor&&) = default;
    Extractor& operator=(Extractor&&) = delete;
    ~Extractor();

    void set_light_mode(bool enable) { opt_.lightmode = enable; }
    void set_num_threads(int n) { opt_.num_threads = n > 0 ? n : 1; }
    // 0, or -1 for a blob index outside the network.
    int input(int blob_index, const Mat& in);
    // Runs the layers the blob depends on; 0, or -1 when the network is not
    // loaded, the blob is neither given nor produced by a layer, an input is
    // missing or a layer fails.  feat owns its memory and
    // may outlive the extractor.
    int extract(int blob_index, Mat& feat);

private:
    friend class Net;
    explicit Extractor(const Net* net);
    void give_back_workspace();
    int run_layer(const Layer& layer, std::vector<int>& pending);
    int run_fused(const Layer& conv, const Layer& prelu, std::vector<int>& pending);
    int run_block(size_t first, std::vector<int>& pending);
    int run_add(const Layer& conv, const Layer& add, std::vector<int>& pending);

    const Net* net_;
    Option opt_;
    // Declared before the blobs, so that it outlives them.
    std::unique_ptr<Workspace> ws_;
    std::vector<Mat> blobs_;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_NET_H
