// The block engine on a small layout of its own: every kind of field, a text default and
// fields added in later versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "description/property_blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The record the sample layout reads into and writes from. It has one member of each kind the
// engine stores.
struct Sample {
  std::int32_t number;
  std::uint16_t character;
  std::uint32_t colour;
  std::string caption;
  Bytes picture;
  std::vector<std::string> items;
};
using S = Sample;

// Each row gives a name, a member, its default and, optionally, the first version that stores it;
// a row without one reports version 0. The stored order follows the rows, not the struct, so
// caption is stored before colour.
constexpr StoredFieldRow<S> kSampleFields[] = {
    Stored("number", &S::number, -7),
    Stored("character", &S::character, 42),
    Stored("caption", &S::caption, "\xB1\xEA", 2),  // 标
    Stored("colour", &S::colour, kDefaultColour, 2),
    Stored("picture", &S::picture, {}, 3),
    Stored("items", &S::items, {}, 3),
};
// The layout's highest version is 3, so encoding writes 3 and decoding refuses anything above it.
constexpr StoredLayout<S> kSample = LayoutOf(3, kSampleFields);

// A block of `version` with the fields that version has, each value given.
Bytes SampleBlock(std::uint32_t version) {
  Bytes block;
  ByteWriter writer(block);
  writer.WriteUint32(version);
  writer.WriteInt32(11);
  writer.WriteUint16(0x41);
  // Nothing is added at version 1, so SampleBlock(1) has the same fields as SampleBlock(0).
  if (version >= 2) {
    writer.WriteCounted(std::string("c"));
    writer.WriteUint32(0x123456);
  }
  if (version >= 3) {
    writer.WriteCounted(Bytes{1, 2});
    // A 16-bit count of one row, followed by that row's counted text.
    writer.WriteUint16(1);
    writer.WriteCounted(std::string("row"));
  }
  return block;
}

TEST(StoredLayout, ReadsWhatEachVersionHoldsOverTheDefaults) {
  struct Case {
    const char* what;
    Bytes block;
    Sample expected;
  };
  const Case cases[] = {
      {"empty", {}, {-7, 42, kDefaultColour, "\xB1\xEA", {}, {}}},
      {"version 0", SampleBlock(0), {11, 0x41, kDefaultColour, "\xB1\xEA", {}, {}}},
      {"version 1", SampleBlock(1), {11, 0x41, kDefaultColour, "\xB1\xEA", {}, {}}},
      {"version 2", SampleBlock(2), {11, 0x41, 0x123456, "c", {}, {}}},
      {"version 3", SampleBlock(3), {11, 0x41, 0x123456, "c", {1, 2}, {"row"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    // Every member starts with a stale value, so any field that decoding did not reset to its
    // default or read from the block would show up.
    Sample decoded = {1, 2, 3, "stale", {9}, {"stale"}};
    ASSERT_FALSE(DecodeStoredBlock(kSample, {row.block.data(), row.block.size()}, decoded).Failed());
    EXPECT_EQ(decoded.number, row.expected.number);
    EXPECT_EQ(decoded.character, row.expected.character);
    EXPECT_EQ(decoded.colour, row.expected.colour);
    EXPECT_EQ(decoded.caption, row.expected.caption);
    EXPECT_EQ(decoded.picture, row.expected.picture);
    EXPECT_EQ(decoded.items, row.expected.items);
  }
}

TEST(StoredLayout, WritesTheHighestVersionInStoredOrder) {
  // Starting from DefaultsOf and then setting every field should encode to exactly the
  // hand-written version 3 block.
  Sample sample = DefaultsOf(kSample);
  sample.number = 11;
  sample.character = 0x41;
  sample.caption = "c";
  sample.colour = 0x123456;
  sample.picture = {1, 2};
  sample.items = {"row"};
  Bytes block;
  ASSERT_FALSE(EncodeStoredBlock(kSample, sample, block).Failed());
  EXPECT_EQ(block, SampleBlock(3));
}

TEST(StoredLayout, RefusesNewerVersionsAndCutBlocks) {
  const Bytes tooNew = [] {
    Bytes block = SampleBlock(3);
    // Patches the version word to 4, one above the layout's highest.
    ByteWriter(block).PatchUint32(0, 4);
    return block;
  }();
  Sample sample;
  EXPECT_EQ(DecodeStoredBlock(kSample, {tooNew.data(), tooNew.size()}, sample).fault,
            DescriptionFault::kVersionTooHigh);
  const Bytes whole = SampleBlock(3);
  for (std::size_t length = 1; length < whole.size(); ++length) {
    // Every cut prefix must fail with one of the two faults. A cut inside the items list shows up
    // as a count the remaining bytes cannot hold.
    const DescriptionFault fault = DecodeStoredBlock(kSample, {whole.data(), length}, sample).fault;
    EXPECT_TRUE(fault == DescriptionFault::kTruncated || fault == DescriptionFault::kCountTooLarge)
        << "cut at " << length;
  }
}

TEST(StoredLayout, ValuesByNameComeBackAsTheRecordWouldStoreThem) {
  // BlockTypeOf wraps the layout in the name-based interface, and highestVersion comes from the
  // layout.
  constexpr PropertyBlockType type = BlockTypeOf<kSample>(0x00990001, "Sample");
  EXPECT_EQ(type.highestVersion, 3u);
  StoredValues values;
  ASSERT_FALSE(type.decode({}, values).Failed());
  // Decoding produces one named value per field, in row order.
  ASSERT_EQ(values.size(), std::size(kSampleFields));
  EXPECT_EQ(FindStoredValue(values, "number")->number, -7);
  EXPECT_EQ(FindStoredValue(values, "colour")->number, 0xFF000000u);
  EXPECT_EQ(FindStoredValue(values, "nothing"), nullptr);
  // Only the fields named change; the rest keep their defaults.
  StoredValue number;
  number.name = "number";
  number.number = 11;
  Bytes fromValues;
  // Only number is named, so every other field must be encoded from its default. The result must
  // match encoding a default record with that one field changed.
  ASSERT_FALSE(type.encode({number}, fromValues).Failed());
  Sample expected = DefaultsOf(kSample);
  expected.number = 11;
  Bytes fromRecord;
  ASSERT_FALSE(EncodeStoredBlock(kSample, expected, fromRecord).Failed());
  EXPECT_EQ(fromValues, fromRecord);
}

TEST(StoredLayout, ShapesNameEachFieldsKindAndVersionInStoredOrder) {
  constexpr PropertyBlockType type = BlockTypeOf<kSample>(0x00990001, "Sample");
  struct Expected {
    const char* name;
    StoredKind kind;
    std::uint32_t sinceVersion;
  };
  const Expected expected[] = {
      {"number", StoredKind::kInteger, 0}, {"character", StoredKind::kCharacter, 0},
      {"caption", StoredKind::kText, 2},   {"colour", StoredKind::kWord, 2},
      {"picture", StoredKind::kBytes, 3},  {"items", StoredKind::kRows, 3},
  };
  ASSERT_EQ(type.fieldCount, std::size(expected));
  for (std::size_t i = 0; i < type.fieldCount; ++i) {
    SCOPED_TRACE(expected[i].name);
    // fieldShape reports fields in stored order. The int32, uint16 and uint32 members come back as
    // integer, character and word; the string, byte block and row list as text, bytes and rows.
    const StoredFieldShape shape = type.fieldShape(i);
    EXPECT_STREQ(shape.name, expected[i].name);
    EXPECT_EQ(shape.kind, expected[i].kind);
    EXPECT_EQ(shape.sinceVersion, expected[i].sinceVersion);
  }
}

}  // namespace
