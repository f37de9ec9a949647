// pvGetErrorMsg: a text for every code the kit's header defines, "unknown
// error" for every other value, one buffer for all calls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fpdriver.h"

namespace {

// Compared by content, since pvGetErrorMsg returns one reused buffer.
const std::string kUnknown = "unknown error";

// Every negative value assigned in an enum of the kit's error-code header.
std::vector<int> codes_in_header() {
    // The header is read from the source tree. If it cannot be read the text is empty and no codes
    // are found, which the size assertion then reports.
    std::ifstream in(std::string(FP_SOURCE_DIR) + "/include/fperror.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::vector<int> codes;
    for (std::size_t at = s.find("= -"); at != std::string::npos; at = s.find("= -", at + 1))
        codes.push_back(std::stoi(s.substr(at + 2, 12)));
    return codes;
}

TEST(ErrorMessages, EveryHeaderCodeHasAText) {
    const std::vector<int> codes = codes_in_header();
    ASSERT_GE(codes.size(), 40u);  // the three enums were found
    for (int code : codes) EXPECT_NE(pvGetErrorMsg(code), kUnknown) << code;
    EXPECT_STREQ(pvGetErrorMsg(0), "Operation success");
    EXPECT_STREQ(pvGetErrorMsg(SDK_ERR_BUSY), "[SDK] Device is busy");
    EXPECT_STREQ(pvGetErrorMsg(MODULE_ERROR_CODE(1)), "[Module] operation failed");
    EXPECT_STREQ(pvGetErrorMsg(MODULE_ERROR_CODE(90)), "[Module] flash error");
}

// Positive values, INT32_MIN and the two transport codes listed must all fall back to the unknown
// text.
TEST(ErrorMessages, ValuesWithoutATextAreUnknown) {
    const int values[] = {1, -1, -200000, -200004, -200026, -200255, -100100, -101000,
                          -400024, TRANSPORT_REOPEN_FAILED, TRANSPORT_NO_REPLY, INT32_MIN};
    for (int v : values) EXPECT_EQ(pvGetErrorMsg(v), kUnknown) << v;
}

// Exactly 45 of the module statuses 1..255 have a text. The longest text over those and over every
// value from -400100 to 0 is 55 characters.
TEST(ErrorMessages, ModuleStatusTextsAndLengths) {
    int statusTexts = 0;
    std::size_t longest = 0;
    for (int s = 1; s <= 255; ++s) {
        const std::string t = pvGetErrorMsg(MODULE_ERROR_CODE(s));
        if (t != kUnknown) {
            ++statusTexts;
            EXPECT_EQ(t.rfind("[Module] ", 0), 0u) << s;
        }
        longest = std::max(longest, t.size());
    }
    EXPECT_EQ(statusTexts, 45);
    for (int code = -400100; code <= 0; ++code) longest = std::max(longest, std::strlen(pvGetErrorMsg(code)));
    EXPECT_EQ(longest, 55u);
}

// Both calls return the same pointer, and the second call overwrites the first text, so a caller
// must copy a message before asking for another.
TEST(ErrorMessages, OneBufferForEveryCall) {
    char* first = pvGetErrorMsg(-101003);
    EXPECT_STREQ(first, "[Algo] FingerLiveDLL/FingerResidualDLL load param error");
    char* second = pvGetErrorMsg(-101001);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "[Algo] FingerLiveDLL/FingerResidualDLL init error");
}

}  // namespace
