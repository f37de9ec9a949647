// The scanner reader over a scripted libusb: framing of texts across packets,
// the identity check, removal while a read is pending, and re-plugging.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_libusb.h"
#include "usb_reader.h"

// Deliveries are captured here instead of going to X.
namespace {
std::mutex delivered_mutex;
std::vector<std::string> delivered;
int stop_calls = 0;

std::vector<std::string> deliveries() {
    std::lock_guard<std::mutex> lock(delivered_mutex);
    return delivered;
}

bool wait_for(size_t count, int ms = 3000) {
    for (int t = 0; t < ms; t += 10) {
        if (deliveries().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
}  // namespace

int print(char* text, int length) {
    std::lock_guard<std::mutex> lock(delivered_mutex);
    delivered.emplace_back(text, static_cast<size_t>(length));
    return 0;
}
void stop_serving_thread() { ++stop_calls; }

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeusb::reset();
        {
            std::lock_guard<std::mutex> lock(delivered_mutex);
            delivered.clear();
        }
        usb_listen_setup();
    }
    void TearDown() override {
        if (dev_handle) {
            fakeusb::unplug();
            usb_listen_once();
        }
        EXPECT_EQ(dev_handle, nullptr);
    }
    static fakeusb::Scanner good() {
        fakeusb::Scanner s;
        s.version_reply = std::string("VER:") + SCANNER_IDENTITY_WORD + " 1.02";
        return s;
    }
};

TEST(ReaderFraming, TextsEndOnlyWithPacketsEndingInCrLf) {
    struct Case {
        std::vector<std::string> packets;
        int completes_at;  // index of the packet that ends the text, -1 for none
        std::string text;
    } cases[] = {
        {{"abc\r\n"}, 0, "abc\n"},
        {{"abc\r", "\n"}, -1, ""},                     // CR and LF split: not an end
        {{"ab\r", "\n", "cd\r\n"}, 2, "ab\r\ncd\n"},   // the split pair stays inside the text
        {{"", "x"}, -1, ""},                           // packets of 0 and 1 bytes
        {{"\r\n"}, 0, "\n"},                           // an empty text
    };
    for (const auto& c : cases) {
        char text[TEXT_SIZE] = {};
        int len = 0;
        int completed = -1;
        for (size_t i = 0; i < c.packets.size(); ++i) {
            const std::string& p = c.packets[i];
            if (append_packet(text, &len, reinterpret_cast<const unsigned char*>(p.data()),
                              static_cast<int>(p.size()))) {
                completed = static_cast<int>(i);
                break;
            }
        }
        EXPECT_EQ(completed, c.completes_at) << c.packets[0];
        if (completed >= 0) {
            EXPECT_EQ(std::string(text, static_cast<size_t>(len)), c.text);
        }
    }
}

TEST(ReaderFraming, NulInsidePacketAndOverlongTextsStayBounded) {
    char text[TEXT_SIZE];
    int len = 0;
    text[0] = 0;
    std::string p("a\0b\r\n", 5);
    ASSERT_TRUE(append_packet(text, &len, reinterpret_cast<const unsigned char*>(p.data()), 5));
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "a");  // not an edited CR LF

    // A full packet of 1024 bytes, then one more: the text stops at 1023
    // characters, and its lost end is not edited.
    len = 0;
    std::string full(PACKET_SIZE, 'x');
    EXPECT_FALSE(append_packet(text, &len, reinterpret_cast<const unsigned char*>(full.data()),
                               PACKET_SIZE));
    EXPECT_EQ(len, TEXT_SIZE - 1);
    std::string end = "yz\r\n";
    EXPECT_TRUE(append_packet(text, &len, reinterpret_cast<const unsigned char*>(end.data()), 4));
    EXPECT_EQ(len, TEXT_SIZE - 1);
    EXPECT_EQ(text[len - 1], 'x');
    EXPECT_EQ(text[len], '\0');
}

TEST_F(ReaderTest, ReadsTextsAfterTheVersionQuery) {
    fakeusb::plug(good(), false);
    USB_Connect();
    ASSERT_NE(dev_handle, nullptr);
    EXPECT_EQ(In_Endpoint, 0x81);
    EXPECT_EQ(Out_Endpoint, 0x02);
    ASSERT_TRUE(fakeusb::wait_in_reads(4, 5000));  // past the version reply
    fakeusb::send_packet("12");
    fakeusb::send_packet("3\r");
    fakeusb::send_packet("\n");
    fakeusb::send_packet("45\r\n");
    fakeusb::send_packet("abc\r\n");
    ASSERT_TRUE(wait_for(2));
    auto got = deliveries();
    EXPECT_EQ(got[0], "123\r\n45\n");
    EXPECT_EQ(got[1], "abc\n");
    const std::vector<unsigned char> query = {0x16, 0x4D, 0x0D, 0x25, 0x25,
                                              0x25, 0x56, 0x45, 0x52, 0x2E};
    EXPECT_EQ(fakeusb::last_out(), query);
}

TEST_F(ReaderTest, DeviceWithoutIdentityWordIsNeverRead) {
    fakeusb::Scanner s;
    s.version_reply = "VER: OTHER 1.0";
    fakeusb::plug(s, false);
    USB_Connect();
    ASSERT_NE(dev_handle, nullptr);
    ASSERT_TRUE(fakeusb::wait_in_reads(3, 5000));
    fakeusb::send_packet("abc\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(ReaderTest, RemovalEndsAPendingReadAndReplugStartsANewReader) {
    fakeusb::plug(good(), false);
    USB_Connect();
    ASSERT_NE(dev_handle, nullptr);
    ASSERT_TRUE(fakeusb::wait_in_reads(4, 5000));
    fakeusb::send_packet("one\r\n");
    ASSERT_TRUE(wait_for(1));
    // The reader now waits in a read; the removal must still end it.
    fakeusb::send_packet("half");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fakeusb::unplug();
    auto t0 = std::chrono::steady_clock::now();
    usb_listen_once();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(dev_handle, nullptr);
    EXPECT_EQ(fakeusb::close_count(), 1);
    EXPECT_EQ(fakeusb::release_count(), 1);

    fakeusb::plug(good(), true);  // arrival: handled a second later
    int reads_before = fakeusb::in_read_count();
    usb_listen_once();
    ASSERT_NE(dev_handle, nullptr);
    EXPECT_EQ(fakeusb::open_count(), 2);
    ASSERT_TRUE(fakeusb::wait_in_reads(reads_before + 4, 5000));
    fakeusb::send_packet("two\r\n");
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(deliveries()[1], "two\n");  // the half text of the old reader is gone
}

TEST_F(ReaderTest, ContextReferencesAreBalanced) {
    int base = fakeusb::context_refs();  // the listener's own reference
    USB_Connect();                       // no scanner: nothing kept
    EXPECT_EQ(fakeusb::context_refs(), base);
    fakeusb::plug(good(), false);
    USB_Connect();
    EXPECT_EQ(fakeusb::context_refs(), base + 1);
    fakeusb::unplug();
    usb_listen_once();
    EXPECT_EQ(fakeusb::context_refs(), base);
}
