// The work shared by both detectors: loading a network from its embedded
// description and store, the 400x500 prediction, and the mapping of the
// probability to a score or a level decision.
#ifndef FPLIVE_DETECTOR_NET_H
#define FPLIVE_DETECTOR_NET_H

#include <cstddef>
#include <memory>

#include "fplive_engine.h"
#include "net.h"

namespace fplive {

const int kImageWidth = 400;
const int kImageHeight = 500;
const int kCropSize = 400;  // the centre square the network sees

// Loads a description and a weight stream: 0, or LIVE_ERR_LOAD_MODEL when
// the network refuses them (with the message on standard output).
int load_network(ncnn::Net& net, const unsigned char* param, size_t param_size,
                 const unsigned char* weights, size_t weights_size);

// Decodes an embedded store (its length and decode functions) and loads it
// with the description: 0, LIVE_ERR_LOAD_PARAM or LIVE_ERR_LOAD_MODEL.
// `weights` receives the decoded store; it is kept only where the network
// may refer to it after loading.
int init_network(ncnn::Net& net, const unsigned char* param, size_t param_size,
                 int (*store_length)(void), int (*store_data)(unsigned char*),
                 std::unique_ptr<unsigned char[]>& weights);

// Normalises `input` in place ((v - 127.5) / 128), runs the network on two
// threads in light mode and writes element 1 of the output blob to *p.
// 0, or LIVE_ERR_LOAD_MODEL when the network cannot run or the matrix has
// more than one channel (p not written).
int run_network(const ncnn::Net& net, ncnn::Mat& input, int input_blob, int output_blob,
                float* p);

// One prediction on a blank crop, its result dropped: the blob memory a
// prediction needs is then allocated and touched, and kept by the network
// for the next prediction, so that the first real one pays no page faults.
// Called at Init; a failure here shows again in the first prediction.
void warm_up(const ncnn::Net& net, int input_blob, int output_blob);

// Crops rows 50..449 of a 400x500 image and runs the network on them.
// LIVE_ERR_IMAGE_SIZE (p not written) for any other size or a null image.
int predict_400x500(const ncnn::Net& net, const unsigned char* image, int width, int height,
                    int input_blob, int output_blob, float* p);

// (p + 0.005) x 100 truncated: 100 p rounded half up; 0 for a probability
// that is not a finite number.
int score_of(float p);
// 0 (passed) when (p + 0.005) x 100 > thresholds[level - 1] with the level
// clamped to 1..5, else 1; a non-finite probability fails.
int level_result(float p, int level, const int thresholds[5]);

}  // namespace fplive

#endif  // FPLIVE_DETECTOR_NET_H
