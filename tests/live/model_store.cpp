// Base64 codec and the embedded weight stores.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fplive_engine.h"
#include "model_param.h"
#include "net.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

// The string's bytes without its terminator.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Decodes into a buffer of length / 4 * 3 bytes (the room the decoder may
// use) plus a guard region that must stay untouched.
int decode(const std::string& text, std::vector<uint8_t>* out) {
    // The room counts padding characters: "Zm9vYg==" has 8 characters, so the room is 6 bytes
    // though only 4 decode; 8 guard bytes of 0xA5 follow it.
    const size_t room = text.size() / 4 * 3;
    std::vector<uint8_t> buf(room + 8, 0xA5);
    const int n = B64Decode(text.data(), static_cast<int>(text.size()), buf.data());
    for (size_t i = room; i < buf.size(); ++i)
        EXPECT_EQ(buf[i], 0xA5) << "byte " << i << " written past the room of " << text;
    // A count of 0 or below leaves the output empty.
    out->assign(buf.begin(), buf.begin() + (n > 0 ? n : 0));
    return n;
}

// The last case uses the alphabet's final two characters, '+' and '/', which no other vector
// reaches.
TEST(Base64, DecodesTheStandardVectors) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"Zg==", "f"},       {"Zm8=", "fo"},         {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(decode(c.text, &out), static_cast<int>(std::strlen(c.plain))) << c.text;
        EXPECT_EQ(out, bytes_of(c.plain)) << c.text;
    }
}

// Each text must be refused with 0: lengths not a multiple of 4, a character outside the alphabet
// (a newline, a space, a byte above 127 among them), '=' in the first group, and '!' in a padded
// final group.
TEST(Base64, RefusesBadLengthsAndCharacters) {
    for (const char* text : {"Zm9", "Zm9vY", "Zm9vYmFyZ", "Zm9v!mFy", "Zm=vYmFy", "Zm9v\nmFy",
                             " m9vYmFy", "Zm9vY!==", "Zm9vYm\x80="}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(decode(text, &out), 0) << text;
    }
}

TEST(Base64, EmptyAndNegativeLengthsReadNothing) {
    // A one-byte heap block: looking at "the last two characters" of an
    // empty text would read before it.
    std::unique_ptr<char[]> text(new char[1]{'='});
    unsigned char out[4] = {0};
    EXPECT_EQ(B64Decode(text.get(), 0, out), 0);
    // A negative length reads nothing and returns 0, as does a null text.
    EXPECT_EQ(B64Decode(text.get(), -4, out), 0);
    EXPECT_EQ(B64Decode(nullptr, 4, out), 0);
}

// The encoder returns 0 and writes nothing when the capacity is below the encoded length, e.g.
// "fo" needs 4 and gets 3; an empty input also returns 0.
TEST(Base64, EncodesWithPaddingAndCapacity) {
    const struct {
        const char* plain;
        int capacity;
        int expected;
        const char* text;
    } cases[] = {
        {"f", 4, 4, "Zg=="},     {"fo", 4, 4, "Zm8="},    {"fo", 3, 0, ""},
        {"foo", 4, 4, "Zm9v"},   {"foobar", 8, 8, "Zm9vYmFy"}, {"foobar", 7, 0, ""},
        {"", 16, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> in = bytes_of(c.plain);
        unsigned char dummy = 0;
        std::string out(16, '#');
        // An empty vector may give a null data(), so the address of a real byte is passed instead.
        const int n = B64Encode(in.empty() ? &dummy : in.data(), static_cast<int>(in.size()),
                                &out[0], c.capacity);
        EXPECT_EQ(n, c.expected) << c.plain << " / " << c.capacity;
        EXPECT_EQ(out.substr(0, n), c.text);
        // Searching from n also proves that no terminator is written after the text.
        EXPECT_EQ(out.find_first_not_of('#', n), std::string::npos) << "wrote past the result";
    }
}

// The encode table is the 64-character alphabet with a NUL at index 64; the decode table maps each
// alphabet byte to its index and every other byte, '=' included, to 255.
TEST(Base64, TablesAreTheAlphabetAndItsInverse) {
    std::string alphabet;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
    for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
    for (char c = '0'; c <= '9'; ++c) alphabet += c;
    alphabet += "+/";
    EXPECT_EQ(std::string(g_b64EncTable), alphabet);
    EXPECT_EQ(g_b64EncTable[64], '\0');
    for (int b = 0; b < 256; ++b) {
        const size_t at = alphabet.find(static_cast<char>(b));
        EXPECT_EQ(g_b64DecTable[b], at == std::string::npos ? 255 : at) << b;
    }
}

TEST(Base64, RoundTripsEveryRemainder) {
    // Lengths 1 to 40 cover each remainder mod 3 many times; the text holds 2n + 4 characters, at
    // least the (n + 2) / 3 x 4 needed, e.g. 6 against 4 for n = 1.
    for (size_t n = 1; n <= 40; ++n) {
        std::vector<uint8_t> data = testkit::random_bytes(n, static_cast<uint32_t>(n));
        std::string text(n * 2 + 4, '\0');
        const int len = B64Encode(data.data(), static_cast<int>(n), &text[0], static_cast<int>(text.size()));
        ASSERT_EQ(len, static_cast<int>((n + 2) / 3 * 4));
        text.resize(static_cast<size_t>(len));
        EXPECT_EQ(text, testkit::base64_text(data));
        std::vector<uint8_t> back;
        EXPECT_EQ(decode(text, &back), static_cast<int>(n));
        EXPECT_EQ(back, data);
    }
}

// Ties each store's length and decode functions to its exported length variables.
struct Store {
    const char* name;
    int (*length)(void);
    int (*data)(unsigned char*);
    const int* len;
    const int* b64_len;
};

const Store kStores[] = {
    {"g_kr71p_lfd", length_g_kr71p_lfd, data_g_kr71p_lfd, &g_kr71p_lfd_len, &g_kr71p_lfd_b64_len},
    {"g_kr71p_rfd", length_g_kr71p_rfd, data_g_kr71p_rfd, &g_kr71p_rfd_len, &g_kr71p_rfd_b64_len},
};

// Decodes a whole store into a buffer of exactly its stated length; a nonzero return is a failed
// expectation.
std::vector<uint8_t> decoded(const Store& s) {
    std::vector<uint8_t> out(static_cast<size_t>(s.length()));
    EXPECT_EQ(s.data(out.data()), 0) << s.name;
    return out;
}

// Worked: 616972 bytes take 205658 groups, 822632 characters, split as 53 chunks of 15360 plus one
// of 8552; 616972 leaves a remainder of 1 mod 3, hence the final "==".
TEST(ModelStore, ChunksAddUpAndDecodeToTheWeightStream) {
    std::vector<std::vector<uint8_t>> streams;
    for (const Store& s : kStores) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.length(), 616972);
        EXPECT_EQ(*s.len, 616972);
        EXPECT_EQ(*s.b64_len, 822632);
        size_t total = 0;
        int chunks = 0;
        // The count ends at the first chunk index for which store_chunk gives null.
        for (; testkit::store_chunk(s.name, chunks); ++chunks) {
            const size_t n = std::strlen(*testkit::store_chunk(s.name, chunks));
            EXPECT_EQ(n, chunks < 53 ? 15360u : 8552u) << "chunk " << chunks;
            total += n;
        }
        EXPECT_EQ(chunks, 54);
        EXPECT_EQ(total, static_cast<size_t>(*s.b64_len));
        const char* last = *testkit::store_chunk(s.name, 53);
        EXPECT_EQ(std::string(last + std::strlen(last) - 2), "==");

        // The decoded bytes are exactly the weight stream of the network.
        streams.push_back(decoded(s));
        ncnn::Net net;
        // Both stores load against the one shared description; load_model reporting 616972 means
        // the network consumes every byte and no more.
        ASSERT_GT(net.load_param(lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin), 0);
        EXPECT_EQ(net.load_model(streams.back().data(), streams.back().size()), 616972);
    }
    EXPECT_NE(streams[0], streams[1]) << "the two stores must hold different weights";
}

// The walk assumes this layout: layers of types 6 and 42 hold 4 leading bytes, param 6 weights and
// param 0 bias values; type 23 holds param 0 floats; type 15 holds 4 bytes and param 2 floats;
// type 2 holds four arrays of param 0 floats.
TEST(ModelStore, EveryBatchNormVarianceIsPositive) {
    const std::vector<testkit::LiveLayer> layers = testkit::parse_live_description(
        lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin);
    for (const Store& s : kStores) {
        const std::vector<uint8_t> stream = decoded(s);
        // Walk the stream to the batch norm's arrays (slope, mean, var, bias).
        size_t pos = 0;
        for (const testkit::LiveLayer& l : layers) {
            if (l.type == 6 || l.type == 42) pos += 4 + 4 * size_t(l.param(6, 0) + l.param(0, 0));
            if (l.type == 23) pos += 4 * size_t(l.param(0, 0));
            if (l.type == 15) pos += 4 + 4 * size_t(l.param(2, 0));
            if (l.type != 2) continue;
            const int c = l.param(0, 0);
            for (int i = 0; i < c; ++i) {
                float var;
                // The variances are the third array, so channel i sits at float 2c + i; for a
                // 64-channel batch norm that is byte pos + 512 + 4i, and the layer spans 1024
                // bytes.
                std::memcpy(&var, &stream[pos + 4 * size_t(2 * c + i)], 4);
                EXPECT_GT(var, 0.f) << s.name << " channel " << i;
            }
            pos += 16 * size_t(c);
        }
        // Ending exactly at the stream's end confirms every size the walk added.
        EXPECT_EQ(pos, stream.size());
    }
}

// Each case alters chunk 7 of the live-finger store; out is exactly the stated length, so a write
// past it shows under a sanitizer.
TEST(ModelStore, AlteredChunksAreRefusedWithoutOverrun) {
    const char** slot = testkit::store_chunk("g_kr71p_lfd", 7);
    ASSERT_NE(slot, nullptr);
    const char* original = *slot;
    const std::string text(original);
    std::vector<uint8_t> out(static_cast<size_t>(length_g_kr71p_lfd()));

    struct Case {
        const char* what;
        std::string chunk;
    };
    std::string bad_char = text, pad_inside = text;
    // Index 100 starts a group (100 mod 4 = 0) and index 4001 is second in its group, so both
    // alterations sit inside full groups.
    bad_char[100] = '*';
    pad_inside[4001] = '=';
    // The long case is 900000 characters, more than the whole store's 822632; the short one drops
    // the chunk's first group.
    const Case cases[] = {
        {"character outside the alphabet in a full group", bad_char},
        {"padding inside a full group", pad_inside},
        {"chunk one group longer", text + "AAAA"},
        {"chunk far longer than the whole text", std::string(900000, 'A')},
        {"chunk one group shorter", text.substr(4)},
    };
    for (const Case& c : cases) {
        *slot = c.chunk.c_str();
        EXPECT_EQ(data_g_kr71p_lfd(out.data()), -1) << c.what;
        *slot = original;
    }
    // Restoring the slot right after each call leaves the store decodable again, which this last
    // call confirms.
    EXPECT_EQ(data_g_kr71p_lfd(out.data()), 0);
}

// The live-finger store comes from the generator's seed; the residual-finger
// store holds trained weights, so the generator is given the committed
// stream and must write the committed source from it again.
TEST(ModelStore, GeneratorReproducesTheCommittedSources) {
    // The process id keeps the directory apart from other runs sharing the temp dir.
    const std::string dir = testing::TempDir() + "/fplive_gen_" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    std::vector<uint8_t> rfd(static_cast<size_t>(length_g_kr71p_rfd()));
    ASSERT_EQ(data_g_kr71p_rfd(rfd.data()), 0);
    const std::string rfd_file = dir + "/rfd.bin";
    {
        std::ofstream f(rfd_file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(rfd.data()), static_cast<std::streamsize>(rfd.size()));
        ASSERT_TRUE(f.good());
    }
    // The generator writes the three sources into dir from the residual weights file; each is then
    // compared byte for byte with its counterpart under FP_SOURCE_DIR/live.
    const std::string cmd = "/usr/bin/python3 " FP_SOURCE_DIR "/tools/gen_live_models.py --out " +
                            dir + " --rfd-weights " + rfd_file;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The weights file goes first so that only generated files remain, each removed after its
    // check, and std::remove on the then empty directory removes it.
    std::remove(rfd_file.c_str());
    for (const char* file : {"model_param.h", "g_kr71p_lfd.cpp", "g_kr71p_rfd.cpp"}) {
        std::ifstream a(dir + "/" + file, std::ios::binary);
        std::ifstream b(std::string(FP_SOURCE_DIR "/live/") + file, std::ios::binary);
        std::stringstream sa, sb;
        sa << a.rdbuf();
        sb << b.rdbuf();
        EXPECT_FALSE(sa.str().empty()) << file;
        EXPECT_TRUE(sa.str() == sb.str()) << file << " differs from the generator's output";
        std::remove((dir + "/" + file).c_str());
    }
    std::remove(dir.c_str());
}

TEST(ModelStore, BothDetectorsShareOneDescription) {
    // The same 8464 bytes back both names, so the two detectors share layer and blob ids and every
    // check below holds for either.
    ASSERT_EQ(sizeof lfd_lfd_KR71_20013_param_bin, 8464u);
    ASSERT_EQ(sizeof KR71_Epoch_2_param_bin, 8464u);
    // One copy of the bytes under both names, not two equal copies.
    EXPECT_EQ(static_cast<const void*>(lfd_lfd_KR71_20013_param_bin),
              static_cast<const void*>(KR71_Epoch_2_param_bin));
    const std::vector<testkit::LiveLayer> layers = testkit::parse_live_description(
        lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin);
    ASSERT_EQ(layers.size(), 112u);
    EXPECT_EQ(layers.back().tops, std::vector<int>{KR71_Epoch_2_param_id::BLOB_y});
    EXPECT_EQ(layers[KR71_Epoch_2_param_id::LAYER_Add_14].type, 40);
}

// The description against the network's structure table: layer kinds,
// convolution parameters, the classifier's parameters and the blob shapes at
// the end of every stage.
TEST(ModelStore, DescriptionFollowsTheStructureTable) {
    namespace id = lfd_lfd_KR71_20013_param_id;
    const std::vector<testkit::LiveLayer> layers = testkit::parse_live_description(
        lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin);
    // kinds counts layers per type; the expected totals add up to the 112 layers.
    std::map<int, int> kinds;
    for (const testkit::LiveLayer& l : layers) {
        ++kinds[l.type];
        if (l.type != 6 && l.type != 42) continue;
        // Param 1 is read as the kernel size k; param 11 must be absent or equal k, and params 14
        // to 16 must equal param 4, so padding is the same on every side.
        const int k = l.param(1, 0);
        EXPECT_EQ(l.param(5, 0), 1) << "every convolution has a bias";
        EXPECT_EQ(l.param(11, k), k);
        EXPECT_EQ(l.param(4, 0), k == 3 ? 1 : 0) << "padding 1 for 3x3 kernels only";
        for (int side : {14, 15, 16}) EXPECT_EQ(l.param(side, 0), l.param(4, 0));
        // For type 42 the group count, param 7, equals the channel count, param 0, and the weight
        // count is channels x k x k, e.g. 128 x 25 x 25 for the head.
        if (l.type == 42) {
            EXPECT_EQ(l.param(7, 1), l.param(0, 0)) << "one group a channel";
            EXPECT_EQ(l.param(6, 0), l.param(0, 0) * k * k);
        } else {
            EXPECT_TRUE(k == 1 || &l == &layers[id::LAYER_Conv_0]) << "pw, but for the stem";
        }
    }
    const std::map<int, int> expected_kinds = {{16, 1}, {6, 32}, {42, 17}, {23, 33}, {33, 12},
                                               {40, 12}, {27, 1}, {15, 2},  {2, 1},   {32, 1}};
    EXPECT_EQ(kinds, expected_kinds);
    const testkit::LiveLayer& stem = layers[id::LAYER_Conv_0];
    // The stem is 3x3 with stride 2, and three more layers have stride 2: 400 halves four times to
    // 200, 100, 50 and 25, as the shapes below show.
    EXPECT_EQ(stem.param(1, 0), 3);
    EXPECT_EQ(stem.param(3, 1), 2);
    for (int strided : {id::LAYER_Conv_6, id::LAYER_Conv_35, id::LAYER_Conv_76})
        EXPECT_EQ(layers[static_cast<size_t>(strided)].param(3, 1), 2) << strided;
    // With no padding, the head's 25x25 kernel covers the whole 25 x 25 map, leaving 128 channels
    // of 1 x 1.
    const testkit::LiveLayer& head = layers[id::LAYER_Conv_93];
    EXPECT_EQ(head.type, 42);
    EXPECT_EQ(head.param(1, 0), 25);
    // The flattened 128 values pass a 64-output MatMul with 64 x 128 weights, a 64-channel batch
    // norm and a 2-output MatMul with 2 x 64 weights, so y holds two values.
    EXPECT_EQ(layers[id::LAYER_Reshape_94].params, (std::map<int, int32_t>{{0, -1}}));
    EXPECT_EQ(layers[id::LAYER_MatMul_95].params,
              (std::map<int, int32_t>{{0, 64}, {1, 0}, {2, 64 * 128}}));
    EXPECT_EQ(layers[id::LAYER_BatchNormalization_96].params, (std::map<int, int32_t>{{0, 64}}));
    EXPECT_EQ(layers[id::LAYER_MatMul_97].params,
              (std::map<int, int32_t>{{0, 2}, {1, 0}, {2, 2 * 64}}));
    EXPECT_EQ(layers[id::LAYER_Softmax_98].params, (std::map<int, int32_t>{{0, 0}, {1, 1}}));
    EXPECT_EQ(id::BLOB_x, 0);
    EXPECT_EQ(id::BLOB_y, 123);

    std::vector<uint8_t> stream(616972);
    ASSERT_EQ(data_g_kr71p_lfd(stream.data()), 0);
    ncnn::Net net;
    ASSERT_GT(net.load_param(lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin), 0);
    ASSERT_GT(net.load_model(stream.data(), stream.size()), 0);
    ncnn::Extractor ex = net.create_extractor();
    // Light mode off keeps the intermediate blobs, so each of them can be extracted from the one
    // extractor.
    ex.set_light_mode(false);
    ncnn::Mat in(400, 400, 1);
    in.fill(0.25f);
    ASSERT_EQ(ex.input(id::BLOB_x, in), 0);
    const struct {
        int blob, c, h, w;
    } shapes[] = {
        {id::BLOB_Conv_0, 16, 200, 200}, {id::BLOB_Conv_8, 16, 100, 100},
        {id::BLOB_Add_32, 16, 100, 100}, {id::BLOB_Conv_37, 32, 50, 50},
        {id::BLOB_Add_73, 32, 50, 50},   {id::BLOB_Conv_78, 32, 25, 25},
        {id::BLOB_Add_90, 32, 25, 25},   {id::BLOB_Conv_93, 128, 1, 1},
        {id::BLOB_y, 1, 1, 2},
    };
    for (const auto& s : shapes) {
        ncnn::Mat m;
        ASSERT_EQ(ex.extract(s.blob, m), 0) << s.blob;
        EXPECT_EQ(m.c, s.c) << s.blob;
        EXPECT_EQ(m.h, s.h) << s.blob;
        EXPECT_EQ(m.w, s.w) << s.blob;
    }
}

}  // namespace
