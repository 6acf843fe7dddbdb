/*
 * Exercises ByteBuffer, a handle on a header that holds the data block and its capacity. Calls
 * made without a header do nothing. Appends grow the block to exactly the new length. Resize moves
 * to a smaller block only when the length drops below half the capacity. Attach lets a second
 * handle work on the same header. The buffer never frees on its own, so the fixture calls Destroy
 * after every test.
 */
#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <limits>

namespace foundation {
namespace {

// Frees what a test leaves behind; the buffer itself frees nothing.
struct BufferFixture : ::testing::Test {
  // Also runs when a test never called Create, as in the first test below.
  ~BufferFixture() override { buffer.Destroy(); }
  ByteBuffer buffer;
};

using BufferTest = BufferFixture;

TEST_F(BufferTest, WithoutHeaderEverythingIsNeutral) {
  EXPECT_EQ(buffer.Header(), nullptr);
  EXPECT_EQ(buffer.Resize(10, true, true), nullptr);
  buffer.AppendBytes("abc");
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_FALSE(buffer.HasData());
  EXPECT_EQ(buffer.ToBytes(), "");
  EXPECT_EQ(buffer.PointerAt(0), nullptr);
  buffer.Free();
  buffer.ResetHeader();
}

// 10 + 5 bytes give length and capacity 15 with no spare room; the explicit length keeps the zero
// byte inside the second piece.
TEST_F(BufferTest, AppendGrowsToExactlyTheNewLength) {
  ASSERT_TRUE(buffer.Create());
  buffer.AppendBytes("0123456789");
  buffer.AppendBytes(std::string_view("ab\0de", 5));
  EXPECT_EQ(buffer.Length(), 15);
  EXPECT_EQ(buffer.Header()->capacity, 15);
  EXPECT_EQ(buffer.ToBytes(), std::string_view("0123456789ab\0de", 15));
  EXPECT_EQ(*buffer.PointerAt(10), 'a');
  EXPECT_NE(buffer.PointerAt(15), nullptr);  // the end
  EXPECT_EQ(buffer.PointerAt(16), nullptr);
  buffer.Free();
  EXPECT_EQ(buffer.ToBytes(), "");
  EXPECT_NE(buffer.Header(), nullptr) << "Free keeps the header";
  buffer.AppendBytes("x");
  EXPECT_EQ(buffer.ToBytes(), "x");
}

TEST_F(BufferTest, ShrinkingBelowHalfTakesABlockOfTwiceTheLength) {
  ASSERT_TRUE(buffer.Create());
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>(i));
  buffer.AppendBytes(hundred);
  ASSERT_EQ(buffer.Header()->capacity, 100);

  uint8_t* block = buffer.Resize(60, false, true);
  EXPECT_EQ(block, buffer.Header()->data);
  EXPECT_EQ(buffer.Length(), 60);
  EXPECT_EQ(buffer.Header()->capacity, 100) << "half or more keeps the block";

  // From capacity 100, the length 4 is below half, so a new block of 2 * 4 = 8 is taken and the
  // first four bytes are copied into it.
  buffer.Resize(100, false, true);
  buffer.Resize(4, false, true);
  EXPECT_EQ(buffer.Length(), 4);
  EXPECT_EQ(buffer.Header()->capacity, 8);
  EXPECT_EQ(buffer.ToBytes(), hundred.substr(0, 4));

  EXPECT_EQ(buffer.Resize(-1, false, true), buffer.Header()->data) << "negative changes nothing";
  EXPECT_EQ(buffer.Length(), 4);

  // Zero releases the block: null comes back and the capacity is 0.
  EXPECT_EQ(buffer.Resize(0, false, true), nullptr);
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_EQ(buffer.Header()->capacity, 0);
}

// CapacityFor(length, capacity) works in three ways. A length above the capacity gives the length
// itself (15 over 10). A length under half gives twice the length (4 of 100 gives 8). Half or more
// keeps the capacity, exactly half (50 of 100) included.
TEST(ByteBuffer, CapacityFor) {
  struct Case {
    uint32_t n, c, want;
  } cases[] = {{15, 10, 15},   {4, 100, 8}, {60, 100, 100},
               {50, 100, 100}, {0, 7, 0},   {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}};
  for (const Case& k : cases) EXPECT_EQ(ByteBuffer::CapacityFor(k.n, k.c), k.want) << k.n;
}

TEST_F(BufferTest, AllocateWithZeroFillClearsWhateverWasThere) {
  ASSERT_TRUE(buffer.Create());
  buffer.AppendBytes(std::string(32, '\xAB'));
  uint8_t* block = buffer.Allocate(16, true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(buffer.ToBytes(), std::string(16, '\0'));
  // Zero-fill covers every byte in use, not only new ones.
  buffer.AppendBytes("abc");
  buffer.ResizeKeeping(19, true);
  EXPECT_EQ(buffer.ToBytes(), std::string(19, '\0'));
}

TEST_F(BufferTest, CreateOnAFilledBufferEmptiesIt) {
  ASSERT_TRUE(buffer.Create());
  buffer.AppendBytes("old");
  ByteBufferHeader* header = buffer.Header();
  ASSERT_TRUE(buffer.Create());
  EXPECT_EQ(buffer.Header(), header) << "an address handed out stays valid";
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_FALSE(buffer.HasData());
}

// The second handle writes through the shared header, and its destruction leaves the header and
// the data in place.
TEST_F(BufferTest, AttachSharesOneHeader) {
  ASSERT_TRUE(buffer.Create());
  {
    ByteBuffer other;
    other.Attach(buffer.Header());
    other.AppendBytes("body");
  }  // its end frees nothing
  EXPECT_EQ(buffer.ToBytes(), "body");
}

TEST_F(BufferTest, AppendPastA32BitLengthIsRefused) {
  ASSERT_TRUE(buffer.Create());
  buffer.AppendBytes("abc");
  char byte = 'x';
  // The count is never read: the total cannot be represented.
  buffer.Append(&byte, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  // 3 + 2147483647 does not fit in 32 bits, so the three bytes stay as they were.
  EXPECT_EQ(buffer.ToBytes(), "abc");
}

TEST_F(BufferTest, DestroyDropsTheHeader) {
  ASSERT_TRUE(buffer.Create());
  buffer.AppendBytes("abc");
  buffer.Destroy();
  EXPECT_EQ(buffer.Header(), nullptr);
  EXPECT_EQ(buffer.Length(), 0);
  ASSERT_TRUE(buffer.Create());
  EXPECT_EQ(buffer.Length(), 0);
}

}  // namespace
}  // namespace foundation
