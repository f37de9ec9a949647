/*
 * Builds a layer graph from a binary description, checking that every bottom comes from an earlier
 * layer and every top is new, so the layers run in the order given. Afterwards it marks
 * convolution pairs and four-layer blocks that can run as one pass, and load_model fills the
 * weights of each layer from one reader. An Extractor borrows the network's spare workspace, runs
 * only the layers a requested blob depends on, and counts pending consumers per blob so that light
 * mode releases intermediate blobs early.
 */
#include "net.h"

#include <cstdint>
#include <limits>

#include "layer/layers.h"
#include "reader.h"

namespace ncnn {

namespace {
const int32_t kMagic = 7767517;
const int32_t kMaxLayers = 65536;
const int32_t kMaxBlobsPerLayer = 1024;
}  // namespace

Net::~Net() { clear(); }

void Net::clear() {
    delete spare_.exchange(nullptr);
    for (Layer* layer : layers_) delete layer;
    layers_.clear();
    producers_.clear();
    fused_prelu_.clear();
    fused_block_.clear();
    fused_add_.clear();
    weights_loaded_ = false;
}

int Net::load_param(const unsigned char* mem, size_t size) {
    // Any earlier network is dropped first, and each error path below calls clear() too, so a
    // failure leaves the network empty.
    clear();
    ByteReader reader(mem, size);
    int32_t magic = 0, layer_count = 0, blob_count = 0;
    if (!reader.read_i32(magic) || !reader.read_i32(layer_count) || !reader.read_i32(blob_count) ||
        magic != kMagic || layer_count <= 0 || blob_count <= 0 || layer_count > kMaxLayers ||
        blob_count > kMaxLayers * 2)
        return -1;
    producers_.assign(static_cast<size_t>(blob_count), -1);
    // One dictionary serves every layer: its load() resets all entries before reading.
    ParamDict pd;
    for (int32_t i = 0; i < layer_count; ++i) {
        int32_t type = 0, bottoms = 0, tops = 0;
        if (!reader.read_i32(type) || !reader.read_i32(bottoms) || !reader.read_i32(tops) ||
            bottoms < 0 || tops < 0 || bottoms > kMaxBlobsPerLayer || tops > kMaxBlobsPerLayer) {
            clear();
            return -1;
        }
        Layer* layer = create_layer(type);
        if (!layer) {
            clear();
            return -1;
        }
        // The layer is stored before its checks so that clear() deletes it on every failure below.
        layers_.push_back(layer);
        // A negative bottom_count or top_count accepts any count of at least one; otherwise the
        // count must match exactly, e.g. a layer with bottom_count 2 rejects a line listing 1
        // bottom.
        const bool counts_ok =
            (layer->bottom_count < 0 ? bottoms >= 1 : bottoms == layer->bottom_count) &&
            (layer->top_count < 0 ? tops >= 1 : tops == layer->top_count);
        if (!counts_ok) {
            clear();
            return -1;
        }
        // Every bottom must come from an earlier layer and every top must be
        // new, so the layers run in description order.
        for (int32_t k = 0; k < bottoms + tops; ++k) {
            int32_t blob = 0;
            if (!reader.read_i32(blob) || blob < 0 || blob >= blob_count) {
                clear();
                return -1;
            }
            int& producer = producers_[static_cast<size_t>(blob)];
            if (k < bottoms) {
                // A bottom not yet produced would need a later layer, which a single forward pass
                // cannot run.
                if (producer < 0) {
                    clear();
                    return -1;
                }
                layer->bottoms.push_back(blob);
            } else {
                // A blob written twice is refused, so producers_ maps each blob to one layer.
                if (producer >= 0) {
                    clear();
                    return -1;
                }
                producer = static_cast<int>(i);
                layer->tops.push_back(blob);
            }
        }
        if (!pd.load(reader) || layer->load_param(pd) != 0) {
            clear();
            return -1;
        }
    }
    // The byte count is returned as int, so a description longer than the int range is refused.
    if (reader.consumed() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        clear();
        return -1;
    }
    find_fusions();
    return static_cast<int>(reader.consumed());
}

void Net::find_fusions() {
    // consumers[b] counts the layers that list blob b as a bottom; a fusion needs a count of 1
    // because the intermediate blob is never stored.
    std::vector<int> consumers(producers_.size(), 0);
    for (const Layer* layer : layers_)
        for (int b : layer->bottoms) ++consumers[static_cast<size_t>(b)];
    fused_prelu_.assign(layers_.size(), -1);
    for (size_t i = 0; i + 1 < layers_.size(); ++i) {
        const Layer* conv = layers_[i];
        const Layer* next = layers_[i + 1];
        if ((conv->typeindex == LayerConvolution || conv->typeindex == LayerConvolutionDepthWise) &&
            next->typeindex == LayerPReLU && next->bottoms[0] == conv->tops[0] &&
            consumers[static_cast<size_t>(conv->tops[0])] == 1)
            fused_prelu_[i] = static_cast<int>(i + 1);
    }
    // Convolution -> PReLU -> convolution -> PReLU, each fed by the one
    // before alone (the input's channel count is checked when it runs).
    fused_block_.assign(layers_.size(), -1);
    for (size_t i = 0; i + 3 < layers_.size(); ++i) {
        // fused_prelu_ at i and i+2 already means that layers i+1 and i+3 are PReLUs consuming
        // alone the convolution before them; the remaining checks tie the middle PReLU to the
        // depthwise convolution.
        if (fused_prelu_[i] < 0 || fused_prelu_[i + 2] < 0 ||
            layers_[i]->typeindex != LayerConvolution ||
            layers_[i + 2]->typeindex != LayerConvolutionDepthWise ||
            layers_[i + 2]->bottoms[0] != layers_[i + 1]->tops[0] ||
            consumers[static_cast<size_t>(layers_[i + 1]->tops[0])] != 1)
            continue;
        const Convolution& expand = *static_cast<const Convolution*>(layers_[i]);
        const Convolution& dw = *static_cast<const Convolution*>(layers_[i + 2]);
        // Equal num_output means the depthwise step works on exactly the channels that the 1x1
        // step produces.
        if (expand.is_pointwise() && dw.is_depthwise3x3() && dw.num_output == expand.num_output)
            fused_block_[i] = static_cast<int>(i + 3);
    }
    // A 1x1 convolution feeding only the addition after it, whose other
    // operand is another blob.
    fused_add_.assign(layers_.size(), -1);
    for (size_t i = 0; i + 1 < layers_.size(); ++i) {
        const Layer* conv = layers_[i];
        const Layer* next = layers_[i + 1];
        if (conv->typeindex != LayerConvolution || next->typeindex != LayerBinaryOp ||
            !static_cast<const Convolution*>(conv)->is_pointwise() ||
            static_cast<const BinaryOp*>(next)->op_type != 0 ||
            consumers[static_cast<size_t>(conv->tops[0])] != 1)
            continue;
        const int top = conv->tops[0];
        // Exactly one operand must be the convolution's output, leaving the other as the addend
        // that run_add reads.
        if ((next->bottoms[0] == top) != (next->bottoms[1] == top))
            fused_add_[i] = static_cast<int>(i + 1);
    }
}

int Net::load_param(const unsigned char* mem) {
    return load_param(mem, std::numeric_limits<size_t>::max());
}

int Net::load_model(const unsigned char* mem, size_t size) {
    // Cleared first, so a failed load leaves the network refusing to run until a later load
    // succeeds.
    weights_loaded_ = false;
    if (layers_.empty()) return -1;
    ByteReader reader(mem, size);
    ModelBin mb(reader);
    for (Layer* layer : layers_)
        if (layer->load_model(mb) != 0) return -1;
    // ModelBin marks the reader failed on a short array, and that is checked here as well as each
    // layer's own result.
    if (reader.failed() || reader.consumed() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return -1;
    weights_loaded_ = true;
    return static_cast<int>(reader.consumed());
}

int Net::load_model(const unsigned char* mem) {
    return load_model(mem, std::numeric_limits<size_t>::max());
}

Extractor Net::create_extractor() const { return Extractor(this); }

Extractor::Extractor(const Net* net)
    : net_(net), opt_(net->opt), ws_(net->spare_.exchange(nullptr)) {
    if (!ws_) ws_.reset(new Workspace);
    blobs_.resize(net->producers_.size());
    if (opt_.num_threads < 1) opt_.num_threads = 1;
    // Layer outputs come from this workspace's pool; extract clones any such blob it returns.
    opt_.blob_allocator = &ws_->pool;
    opt_.workers = nullptr;
}

Extractor::~Extractor() {
    // Pool blobs are dropped before the workspace is parked, so none of them still holds pool
    // memory once another extractor can take it.
    blobs_.clear();
    give_back_workspace();
}

void Extractor::give_back_workspace() {
    if (!ws_ || !net_) return;
    Workspace* expected = nullptr;
    // Parks the workspace only if the slot is empty; otherwise ws_ keeps it and frees it with this
    // extractor.
    if (net_->spare_.compare_exchange_strong(expected, ws_.get())) ws_.release();
}

// The helper threads for num_threads, kept in the workspace; without them
// (the system refused a thread) the layers run on the calling thread.
static Workers* workers_for(Workspace& ws, int num_threads) {
    const int helpers = num_threads - 1;
    if (helpers < 1) return nullptr;
    // Example: num_threads 4 asks for 3 helpers; a kept set with another count is replaced.
    if (!ws.workers || ws.workers->helpers() != helpers) {
        ws.workers.reset();
        try {
            ws.workers.reset(new Workers(helpers));
        } catch (...) {
            return nullptr;
        }
    }
    return ws.workers.get();
}

int Extractor::input(int blob_index, const Mat& in) {
    if (blob_index < 0 || static_cast<size_t>(blob_index) >= blobs_.size()) return -1;
    // Shares the caller's data by reference count, with no copy and no shape check.
    blobs_[static_cast<size_t>(blob_index)] = in;
    return 0;
}

// Runs one layer on its bottoms.  pending[b] counts the consumers of blob b
// still to run; in light mode a blob is released after its last consumer.
int Extractor::run_layer(const Layer& layer, std::vector<int>& pending) {
    std::vector<Mat> bottoms;
    bottoms.reserve(layer.bottoms.size());
    for (int b : layer.bottoms) {
        Mat& held = blobs_[static_cast<size_t>(b)];
        if (held.empty()) return -1;
        // The local copy keeps the data alive even when light mode releases the stored blob just
        // below.
        bottoms.push_back(held);
        if (--pending[static_cast<size_t>(b)] == 0 && opt_.lightmode) held.release();
    }
    std::vector<Mat> tops(layer.tops.size());
    int rc = 0;
    if (layer.bottom_count == 0) {
        rc = -1;  // an input blob that was never given
    } else if (layer.one_blob_only && layer.support_inplace) {
        // After bottoms.clear() the use count covers only holders outside this call, so the
        // in-place layer clones only when a stored blob or the caller still shares the data.
        Mat m = bottoms[0];
        bottoms.clear();
        if (m.use_count() > 1) m = m.clone();
        if (m.empty()) return -1;
        rc = layer.forward_inplace(m, opt_);
        tops[0] = m;
    } else if (layer.one_blob_only) {
        rc = layer.forward(bottoms[0], tops[0], opt_);
    } else {
        rc = layer.forward(bottoms, tops, opt_);
    }
    if (rc != 0) return -1;
    for (size_t k = 0; k < tops.size(); ++k) {
        if (tops[k].empty()) return -1;
        blobs_[static_cast<size_t>(layer.tops[k])] = tops[k];
    }
    return 0;
}

// A convolution and the PReLU that alone consumes its output, in one pass;
// the convolution's own output is never stored.
int Extractor::run_fused(const Layer& conv, const Layer& prelu, std::vector<int>& pending) {
    Mat& held = blobs_[static_cast<size_t>(conv.bottoms[0])];
    if (held.empty()) return -1;
    Mat in = held;
    // Released without testing light mode, because the fused paths run only in light mode.
    if (--pending[static_cast<size_t>(conv.bottoms[0])] == 0) held.release();
    // The PReLU's pending use of the convolution output is settled here, because that PReLU never
    // runs on its own.
    --pending[static_cast<size_t>(conv.tops[0])];
    Mat out;
    const Mat& slopes = static_cast<const PReLU&>(prelu).slope_data;
    if (static_cast<const Convolution&>(conv).forward_prelu(in, out, opt_, slopes) != 0 ||
        out.empty())
        return -1;
    blobs_[static_cast<size_t>(prelu.tops[0])] = out;
    return 0;
}

// Layers first .. first+3 (see Net::fused_block_) in one pass; none of
// their intermediate blobs is stored.
int Extractor::run_block(size_t first, std::vector<int>& pending) {
    const std::vector<Layer*>& layers = net_->layers_;
    const Layer& expand = *layers[first];
    Mat& held = blobs_[static_cast<size_t>(expand.bottoms[0])];
    if (held.empty()) return -1;
    Mat in = held;
    if (--pending[static_cast<size_t>(expand.bottoms[0])] == 0) held.release();
    // Settles the uses of the three intermediate tops, each consumed inside the block.
    for (size_t k = first; k < first + 3; ++k) --pending[static_cast<size_t>(layers[k]->tops[0])];
    Mat out;
    const Mat& slopes1 = static_cast<const PReLU*>(layers[first + 1])->slope_data;
    const Mat& slopes2 = static_cast<const PReLU*>(layers[first + 3])->slope_data;
    if (forward_expand_depthwise(static_cast<const Convolution&>(expand), slopes1,
                                 *static_cast<const Convolution*>(layers[first + 2]), slopes2, in,
                                 out, opt_) != 0 ||
        out.empty())
        return -1;
    blobs_[static_cast<size_t>(layers[first + 3]->tops[0])] = out;
    return 0;
}

// A 1x1 convolution and the addition that alone consumes its output, in one
// pass; the convolution's own output is never stored.
int Extractor::run_add(const Layer& conv, const Layer& add, std::vector<int>& pending) {
    const size_t in_blob = static_cast<size_t>(conv.bottoms[0]);
    const size_t other = static_cast<size_t>(
        add.bottoms[0] == conv.tops[0] ? add.bottoms[1] : add.bottoms[0]);
    if (blobs_[in_blob].empty() || blobs_[other].empty()) return -1;
    const Mat in = blobs_[in_blob];
    const Mat addend = blobs_[other];
    // Both inputs are held in locals, so releasing the stored blobs does not free data that
    // forward_add still reads.
    if (--pending[in_blob] == 0) blobs_[in_blob].release();
    if (--pending[other] == 0) blobs_[other].release();
    --pending[static_cast<size_t>(conv.tops[0])];
    Mat out;
    if (static_cast<const Convolution&>(conv).forward_add(in, addend, out, opt_) != 0 ||
        out.empty())
        return -1;
    blobs_[static_cast<size_t>(add.tops[0])] = out;
    return 0;
}

int Extractor::extract(int blob_index, Mat& feat) {
    if (!net_->weights_loaded_ || blob_index < 0 ||
        static_cast<size_t>(blob_index) >= blobs_.size())
        return -1;
    const std::vector<Layer*>& layers = net_->layers_;
    const size_t target = static_cast<size_t>(blob_index);
    // A blob already present, given by input() or left by an earlier extract(), is returned
    // without running any layer.
    if (blobs_[target].empty()) {
        // A blob that no layer writes (the header may count more blobs than
        // the layers produce) can only come from input().
        if (net_->producers_[target] < 0) return -1;
        // Mark the layers the blob depends on, walking back from its
        // producer; bottoms always come from earlier layers.
        std::vector<char> needed(layers.size(), 0);
        std::vector<int> pending(blobs_.size(), 0);
        needed[static_cast<size_t>(net_->producers_[target])] = 1;
        // Walking from the last layer down visits each consumer before its producers, so one pass
        // marks everything, and a bottom already present stops the walk at that blob.
        for (size_t i = layers.size(); i-- > 0;) {
            if (!needed[i]) continue;
            for (int b : layers[i]->bottoms) {
                // pending counts only consumers among the needed layers, so light mode frees a
                // blob after the last of them.
                ++pending[static_cast<size_t>(b)];
                if (blobs_[static_cast<size_t>(b)].empty())
                    needed[static_cast<size_t>(net_->producers_[static_cast<size_t>(b)])] = 1;
            }
        }
        pending[target] += 1;  // the caller keeps the requested blob
        opt_.workers = workers_for(*ws_, opt_.num_threads);
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!needed[i]) continue;
            // In light mode a fusable pair runs as one, unless the caller
            // asked for the convolution's own output.
            const int b = net_->fused_block_[i];
            // The fused block is tried first; none of its first three outputs may be the target,
            // since those are never stored.
            if (opt_.lightmode && b >= 0 && needed[static_cast<size_t>(b)] &&
                static_cast<size_t>(layers[i]->tops[0]) != target &&
                static_cast<size_t>(layers[i + 1]->tops[0]) != target &&
                static_cast<size_t>(layers[i + 2]->tops[0]) != target) {
                if (run_block(i, pending) != 0) {
                    // On failure every blob is dropped, given inputs included, so a later
                    // extract() needs fresh input() calls.
                    blobs_.assign(blobs_.size(), Mat());
                    return -1;
                }
                // Jumps to the last fused layer; the loop's ++i then moves past it.
                i = static_cast<size_t>(b);
                continue;
            }
            const int a = net_->fused_add_[i];
            if (opt_.lightmode && a >= 0 && needed[static_cast<size_t>(a)] &&
                static_cast<size_t>(layers[i]->tops[0]) != target) {
                if (run_add(*layers[i], *layers[static_cast<size_t>(a)], pending) != 0) {
                    blobs_.assign(blobs_.size(), Mat());
                    return -1;
                }
                i = static_cast<size_t>(a);
                continue;
            }
            const int j = net_->fused_prelu_[i];
            const bool fuse = opt_.lightmode && j >= 0 && needed[static_cast<size_t>(j)] &&
                              static_cast<size_t>(layers[i]->tops[0]) != target;
            const int rc = fuse ? run_fused(*layers[i], *layers[static_cast<size_t>(j)], pending)
                                : run_layer(*layers[i], pending);
            if (rc != 0) {
                blobs_.assign(blobs_.size(), Mat());
                return -1;
            }
            if (fuse) i = static_cast<size_t>(j);
        }
    }
    const Mat& blob = blobs_[target];
    // Pool blobs are cloned onto the heap so feat can outlive the workspace; a blob not from the
    // pool, such as an input the caller gave, is shared as is.
    feat = blob.allocator == &ws_->pool ? blob.clone() : blob;
    return feat.empty() ? -1 : 0;
}

}  // namespace ncnn
