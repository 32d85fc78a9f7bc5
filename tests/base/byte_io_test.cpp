/*
 * Checks that ByteWriter and ByteReader share one packed little-endian layout, and that a read or
 * skip past the end fails without moving the position. The reader must ask for values in the order
 * they were written, as the bytes carry no types or lengths.
 */
#include <gtest/gtest.h>

#include "base/byte_io.h"

namespace {

TEST(ByteIo, WriterAndReaderAgreeOnLittleEndian) {
  tv::ByteWriter w;
  w.PutU8(0x12);
  w.PutU16(0x3456);
  w.PutU32(0x789ABCDE);
  w.PutI32(-7);
  w.PutDouble(4.25);
  w.PutBytes("xyz");
  const std::string& b = w.Bytes();
  ASSERT_EQ(b.size(), 1u + 2 + 4 + 4 + 8 + 3);
  EXPECT_EQ(static_cast<unsigned char>(b[1]), 0x56);  // low byte first

  tv::ByteReader r(b);
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  int32_t i32;
  double d;
  std::string s;
  ASSERT_TRUE(r.ReadU8(u8) && r.ReadU16(u16) && r.ReadU32(u32) && r.ReadI32(i32) && r.ReadDouble(d) &&
              r.ReadBytes(3, s));
  EXPECT_EQ(u8, 0x12);
  EXPECT_EQ(u16, 0x3456);
  EXPECT_EQ(u32, 0x789ABCDEu);
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(d, 4.25);
  EXPECT_EQ(s, "xyz");
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteIo, ShortReadsFailAndKeepThePosition) {
  const char data[] = {1, 2, 3};
  tv::ByteReader r(data, 3);
  uint32_t u32;
  std::string s;
  EXPECT_FALSE(r.ReadU32(u32));
  // Has to be refused by comparing with the bytes left, before any memory is reserved for the
  // length.
  EXPECT_FALSE(r.ReadBytes(size_t(1) << 40, s));  // an announced length far beyond the data
  EXPECT_FALSE(r.Skip(4));
  EXPECT_EQ(r.Position(), 0u);
  uint16_t u16;
  EXPECT_TRUE(r.ReadU16(u16));
  EXPECT_FALSE(r.ReadU16(u16));
  EXPECT_EQ(r.Remaining(), 1u);
}

}  // namespace
