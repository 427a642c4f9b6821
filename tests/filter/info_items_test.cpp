// VwGetInfo writes each item's value, little-endian, and not one byte more;
// for an item outside 1 to 13 it writes nothing at all.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "testkit/module_loader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGuard = 0xCC;
constexpr size_t kGuardBytes = 16;
constexpr size_t kAnswerRoom = 32;

// The answer area with guard bytes on both sides.
struct AnswerArea {
    std::array<uint8_t, kGuardBytes + kAnswerRoom + kGuardBytes> bytes;

    AnswerArea() { bytes.fill(kGuard); }
    void *answer() { return bytes.data() + kGuardBytes; }
    // The bytes that changed, from the answer's start; fails on a change
    // outside the answer area.
    Bytes Written() const {
        for (size_t i = 0; i < kGuardBytes; ++i)
            EXPECT_EQ(bytes[i], kGuard) << "byte " << i << " before the answer";
        size_t end = kGuardBytes + kAnswerRoom;
        while (end > kGuardBytes && bytes[end - 1] == kGuard)
            --end;
        for (size_t i = kGuardBytes + kAnswerRoom; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], kGuard) << "byte " << i - kGuardBytes << " of the answer";
        return Bytes(bytes.begin() + kGuardBytes, bytes.begin() + end);
    }
};

int32_t GetInfo(AnswerArea &area, uint16_t item) { return pcxtest::Routines().getInfo(area.answer(), item); }

struct ItemCase {
    uint16_t item;
    Bytes written;
};

void PrintTo(const ItemCase &c, std::ostream *out) { *out << "item " << c.item; }

class InfoItem : public testing::TestWithParam<ItemCase> {};

TEST_P(InfoItem, WritesExactlyItsValue) {
    AnswerArea area;
    EXPECT_EQ(GetInfo(area, GetParam().item), 1);
    EXPECT_EQ(area.Written(), GetParam().written);
}

// None of these values ends in the guard byte, so the bytes written are
// the bytes that changed.
INSTANTIATE_TEST_SUITE_P(Constants, InfoItem,
                         testing::Values(ItemCase{1, {12, 0}}, ItemCase{2, {184, 0}}, ItemCase{3, {0, 0}},
                                         ItemCase{4, {0x90, 0x01}}, ItemCase{5, {0xB8, 0x01}},
                                         ItemCase{6, {3, 0}}, ItemCase{7, {0xDE, 0x05, 0x8A, 0x13, 0x03, 0x06}},
                                         ItemCase{10, {0, 0}}, ItemCase{11, {0, 0}},
                                         ItemCase{12, {0x78, 0x56, 0x34, 0x12}}, ItemCase{13, {0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<ItemCase> &info) {
                             return "Item" + std::to_string(info.param.item);
                         });

// The build date and time as text: "Mmm dd yyyy" (a space before a single
// digit day) and "hh:mm:ss", each with its zero byte.
TEST(InfoItemText, BuildDateAndTimeHaveTheirFixedForms) {
    const struct {
        int item;
        size_t length;  // with the zero byte
        const char *form;
    } cases[] = {
        {8, 12, "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) [0-9]{4}"},
        {9, 9, "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"},
    };
    std::vector<Bytes> answers;
    for (const auto &c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item));
        AnswerArea area;
        ASSERT_EQ(GetInfo(area, c.item), 1);
        const Bytes bytes = area.Written();
        ASSERT_EQ(bytes.size(), c.length);
        EXPECT_EQ(bytes.back(), 0);
        const std::string text(bytes.begin(), bytes.end() - 1);
        EXPECT_TRUE(std::regex_match(text, std::regex(c.form))) << text;
        answers.push_back(bytes);
    }
    // Fixed when the module was built: the same on every call.
    for (size_t i = 0; i < std::size(cases); ++i) {
        AnswerArea again;
        GetInfo(again, cases[i].item);
        EXPECT_EQ(again.Written(), answers[i]) << "item " << cases[i].item;
    }
}

// 257 and 0x8001 would be items 1 if the number lost its high bits.
TEST(InfoItemUnknown, WritesNothingAndAnswersZero) {
    for (const uint16_t item : {0, 14, 257, 0x8001, 65535}) {
        AnswerArea area;
        EXPECT_EQ(GetInfo(area, item), 0) << "item " << item;
        EXPECT_TRUE(area.Written().empty()) << "item " << item;
    }
}

}  // namespace
