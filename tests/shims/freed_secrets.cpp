// Preloaded into the program (LD_PRELOAD) to look into every heap block it gives back:
//   QUINDORA_FREED_NEEDLES=HEX,HEX,...  byte strings to look for, each in hexadecimal
//   QUINDORA_FREED_REPORT=PATH          a line is appended there for each block that still
//                                       holds one of them when it is freed
// Blocks given back by free() and by operator delete are looked into, then handed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using FreeCall = void (*)(void*);
using SizeCall = size_t (*)(void*);

constexpr int kMaxNeedles = 16;
constexpr size_t kMaxNeedle = 64;

struct Needle {
  unsigned char bytes[kMaxNeedle];
  size_t size;
};

Needle g_needles[kMaxNeedles];
int g_needle_count = -1;  // -1: not read yet
FreeCall g_free = nullptr;
SizeCall g_usable_size = nullptr;
bool g_resolving = false;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blocks freed before the environment is set up (a sanitizer's runtime starts that early)
// are let go; the needles are read once the environment has them.
void read_needles() {
  const char* text = std::getenv("QUINDORA_FREED_NEEDLES");
  if (text == nullptr) return;
  g_needle_count = 0;
  while (*text != '\0' && g_needle_count < kMaxNeedles) {
    Needle& needle = g_needles[g_needle_count];
    needle.size = 0;
    while (hex_digit(text[0]) >= 0 && hex_digit(text[1]) >= 0 && needle.size < kMaxNeedle) {
      needle.bytes[needle.size++] =
          static_cast<unsigned char>(hex_digit(text[0]) * 16 + hex_digit(text[1]));
      text += 2;
    }
    if (needle.size > 0) ++g_needle_count;
    while (*text != '\0' && *text != ',') ++text;
    if (*text == ',') ++text;
  }
}

void report(size_t size) {
  const char* path = std::getenv("QUINDORA_FREED_REPORT");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "a freed block of %zu bytes\n", size);
  if (n > 0) (void)!write(fd, line, static_cast<size_t>(n));
  close(fd);
}

void look_into(void* block) {
  if (g_needle_count < 0) read_needles();
  if (g_needle_count <= 0 || g_usable_size == nullptr) return;
  const size_t size = g_usable_size(block);
  for (int i = 0; i < g_needle_count; ++i)
    if (memmem(block, size, g_needles[i].bytes, g_needles[i].size) != nullptr) {
      report(size);
      return;
    }
}

// Resolves the system's own calls; false while that is under way (dlsym may allocate, and
// free what it allocated: such a block is left alone).
bool resolved() {
  if (g_free != nullptr) return true;
  if (g_resolving) return false;
  g_resolving = true;
  g_usable_size = reinterpret_cast<SizeCall>(dlsym(RTLD_NEXT, "malloc_usable_size"));
  g_free = reinterpret_cast<FreeCall>(dlsym(RTLD_NEXT, "free"));
  g_resolving = false;
  return g_free != nullptr;
}

}  // namespace

extern "C" void free(void* block) {
  if (!resolved() || block == nullptr) return;
  look_into(block);
  g_free(block);
}

// Under AddressSanitizer, C++ blocks go back through its operator delete, not through
// free(): they are looked into here as well.
using DeleteCall = void (*)(void*);
using SizedDeleteCall = void (*)(void*, size_t);

void operator delete(void* block) noexcept {
  static const auto next = reinterpret_cast<DeleteCall>(dlsym(RTLD_NEXT, "_ZdlPv"));
  if (block != nullptr && resolved()) look_into(block);
  next(block);
}

void operator delete(void* block, size_t size) noexcept {
  static const auto next = reinterpret_cast<SizedDeleteCall>(dlsym(RTLD_NEXT, "_ZdlPvm"));
  if (block != nullptr && resolved()) look_into(block);
  next(block, size);
}
