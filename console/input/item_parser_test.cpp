// Reading typed numbers and text items: accepted forms, the &H and &O
// whole-number forms and overflow, and what makes a line invalid.
#include "console/input/item_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kb {
namespace {

using Status = NumberItem::Status;

struct NumberCase {
  std::string_view line;
  float value;
};

TEST(ParseNumberItem, AcceptedForms) {
  const NumberCase cases[] = {
      {"", 0},
      {"   ", 0},
      {"  42  ", 42},
      {"\t7", 7},
      {"-3", -3},
      {"2.5", 2.5f},
      {"+.5", 0.5f},
      {"7.", 7},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1D2", 100},
      {"1d-2", 0.01f},
      {"1.5E-3", 0.0015f},
      {"0012.50", 12.5f},
      {"1e-50", 0},  // too small for a single: zero, not an error
      {"1000e-2", 10},
      {"0.000e99999999999999999999", 0},
      {"&H1F", 31},
      {"&hff", 255},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H0000FFFF", -1},  // the width follows the value, not the digits typed
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"-&H10", -16},
      {"&HFFFF&", 65535},
      {"12!", 12},
      {"12#", 12},
      {"12%", 12},
      {"12&  ", 12},
      {"2.5%", 2},  // integer conversion rounds a half to even
      {"3.5%", 4},
      {"-2.5%", -2},
      {"2.6%", 3},
      {"32767.4%", 32767},
      {"-32768.5%", -32768},
      {"&HFFFF%", -1},
      {"1.5&", 2},
      {"3.4028235E+38", std::numeric_limits<float>::max()},
  };
  for (const NumberCase& item : cases) {
    const NumberItem parsed = parseNumberItem(item.line);
    EXPECT_EQ(parsed.status, Status::valid) << '"' << item.line << '"';
    EXPECT_EQ(parsed.value, item.value) << '"' << item.line << '"';
  }
}

TEST(ParseNumberItem, NegativeZeroIsStoredAsZero) {
  EXPECT_FALSE(std::signbit(parseNumberItem("-0").value));
  EXPECT_FALSE(std::signbit(parseNumberItem("-7e-46").value));
}

TEST(ParseNumberItem, DecimalConversionIsCorrectlyRounded) {
  // 16777217 lies halfway between two singles and goes to the even one;
  // a trailing nonzero digit far out tips it upwards.
  EXPECT_EQ(parseNumberItem("16777217").value, 16777216.0f);
  EXPECT_EQ(parseNumberItem("16777217.000000000000000000001").value, 16777218.0f);
  EXPECT_EQ(parseNumberItem("0.1").value, 0.1f);
  EXPECT_EQ(parseNumberItem("1e-40").value, 1e-40f);  // subnormal, not zero
  EXPECT_EQ(parseNumberItem(std::string(60, '0') + "19.6" + std::string(60, '0')).value, 19.6f);
}

TEST(ParseNumberItem, InvalidLines) {
  for (const std::string_view line :
       {"12abc", "1,2",  "abc",  "1 2", ".",  "-",   "+",  "1e",   "1e+", "e5",     ".e5", "--1",
        "7\t",   "12%%", "12 %", "&",   "&H", "&HG", "&8", "&178", "&O8", "1E+39x", "$5"}) {
    EXPECT_EQ(parseNumberItem(line).status, Status::invalid) << '"' << line << '"';
  }
}

TEST(ParseNumberItem, ValuesTooLargeOverflow) {
  for (const std::string_view line :
       {"1E+39", "1D+39", "-1E+39", "3.5e38", "1e999999999999999999", "&H100000000", "&O40000000000", "40000%",
        "32767.5%", "-32769%", "&H10000%", "2147483648&", "1E+39!"}) {
    EXPECT_EQ(parseNumberItem(line).status, Status::overflow) << '"' << line << '"';
  }
  EXPECT_EQ(parseNumberItem("1" + std::string(39, '0')).status, Status::overflow);
  EXPECT_EQ(parseNumberItem("1" + std::string(38, '0')).status, Status::valid);
}

struct TextCase {
  std::string_view line;
  std::optional<std::string> item;
};

TEST(ParseTextItem, Table) {
  const TextCase cases[] = {
      {"  yes  ", "yes"},
      {"\t yes", "yes"},
      {"a b", "a b"},
      {"", ""},
      {"   ", ""},
      {"a,b", std::nullopt},
      {"yes,", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"\"a,b\"  ", "a,b"},
      {"  \" padded \"", " padded "},
      {"\"\"", ""},
      {"\"ab\"c", std::nullopt},
      {"\"ab\" \"c\"", std::nullopt},
      {"\"ab\"\t", std::nullopt},
      {"\"open", "open"},
      {"\"open, still ", "open, still "},
      {"say \"hi\"", "say \"hi\""},
      {"caf\x82 \xB0\xDB", "caf\x82 \xB0\xDB"},
  };
  for (const TextCase& item : cases) {
    EXPECT_EQ(parseTextItem(item.line), item.item) << '"' << item.line << '"';
  }
}

}  // namespace
}  // namespace kb
