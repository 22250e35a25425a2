// The one type that holds secrets in memory: written into directly, carrying its length,
// wiped on every road out, its pages locked on their own.
#include "system/secret.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "system/secret_memory.h"

// Page-aligned blocks, the Secret's, are handed to the system through these, so that the
// tests see what a block still holds when it is given back.
namespace {
bool g_watch_freed = false;
size_t g_freed_nonzero = 0;
size_t g_freed_blocks = 0;
}  // namespace

void* operator new(size_t size, std::align_val_t align) {
  void* block = std::aligned_alloc(static_cast<size_t>(align),
                                   (size + static_cast<size_t>(align) - 1) /
                                       static_cast<size_t>(align) * static_cast<size_t>(align));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block, std::align_val_t) noexcept {
  if (g_watch_freed && block != nullptr) {
    ++g_freed_blocks;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const size_t size = malloc_usable_size(block);
    for (size_t i = 0; i < size; ++i) g_freed_nonzero += bytes[i] != 0 ? 1 : 0;
  }
  std::free(block);
}
void operator delete(void* block, size_t, std::align_val_t align) noexcept {
  operator delete(block, align);
}

namespace quindora {
namespace {

std::string text(const Secret& secret) {
  return std::string(secret.view());
}

TEST(Secret, IsWrittenIntoUpToItsCapacityAndCarriesItsLength) {
  Secret secret(8);
  EXPECT_EQ(secret.capacity(), 8u);
  EXPECT_TRUE(secret.empty());
  EXPECT_TRUE(secret.push_back('a'));
  EXPECT_TRUE(secret.push_back('\0'));      // a zero byte is no end
  EXPECT_EQ(secret.append("bcdefgh"), 6u);  // what fits
  EXPECT_TRUE(secret.full());
  EXPECT_FALSE(secret.push_back('x'));
  EXPECT_EQ(secret.append("x"), 0u);
  EXPECT_EQ(text(secret), std::string("a\0bcdefg", 8));

  Secret none;
  EXPECT_EQ(none.capacity(), 0u);
  EXPECT_FALSE(none.push_back('a'));
  EXPECT_EQ(none.view(), "");
}

TEST(Secret, ResizeTakesUpWhatWasWrittenAndWipesWhatItGivesUp) {
  Secret secret(16);
  secret.append("abc");
  secret.data()[3] = 'd';  // as a read() into the free room does
  secret.data()[4] = 'e';
  secret.resize(5);
  EXPECT_EQ(text(secret), "abcde");
  secret.resize(2);
  EXPECT_EQ(text(secret), "ab");
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(secret.data()[i], 0) << i;
  EXPECT_THROW(secret.resize(17), std::length_error);
  EXPECT_EQ(text(secret), "ab");
}

TEST(Secret, ClearWipesTheWholeCapacity) {
  Secret secret(16);
  secret.append("abc");
  secret.data()[10] = 'z';  // written but never taken into use
  secret.clear();
  EXPECT_TRUE(secret.empty());
  for (size_t i = 0; i < secret.capacity(); ++i) EXPECT_EQ(secret.data()[i], 0) << i;
}

TEST(Secret, MovesLeaveNothingBehind) {
  Secret first(8);
  first.append("key");
  Secret second(std::move(first));
  EXPECT_EQ(text(second), "key");
  // What a move leaves behind is what is tested here.
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(first.capacity(), 0u);
  EXPECT_EQ(first.data(), nullptr);  // NOLINT(bugprone-use-after-move)

  Secret third(4);
  third.append("old");
  g_watch_freed = true;
  g_freed_nonzero = g_freed_blocks = 0;
  third = std::move(second);  // the block that held "old" is given back
  g_watch_freed = false;
  EXPECT_EQ(g_freed_blocks, 1u);
  EXPECT_EQ(g_freed_nonzero, 0u);
  EXPECT_EQ(text(third), "key");
}

TEST(Secret, IsWipedBeforeItsMemoryIsGivenBack) {
  auto secret = std::make_optional<Secret>(5000);
  secret->append(std::string(5000, 'k'));
  g_watch_freed = true;
  g_freed_nonzero = g_freed_blocks = 0;
  secret.reset();
  g_watch_freed = false;
  EXPECT_EQ(g_freed_blocks, 1u);
  EXPECT_EQ(g_freed_nonzero, 0u);
}

TEST(Secret, ComparesTheBytesInUse) {
  Secret a(8), b(16), c(8);
  a.append(std::string_view("ab\0c", 4));
  b.append(std::string_view("ab\0c", 4));
  c.append(std::string_view("ab\0d", 4));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  c.resize(3);
  EXPECT_FALSE(a == c);
}

// The process's locked memory in kB, from the kernel's own count.
size_t locked_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// Two small secrets side by side: each on pages of its own, so that giving one back does
// not unlock the other.
TEST(Secret, EachKeepsItsOwnPagesLocked) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's mlock() locks nothing";
#endif
  const size_t before = locked_kb();
  auto first = std::make_optional<Secret>(400);
  Secret second(400);
  if (!first->locked() || !second.locked())
    GTEST_SKIP() << "the system refuses to lock memory here";
  const size_t page_kb = secret_memory::kPageAlignment / 1024;
  EXPECT_EQ(locked_kb(), before + 2 * page_kb);
  first.reset();
  EXPECT_EQ(locked_kb(), before + page_kb);
}

}  // namespace
}  // namespace quindora
