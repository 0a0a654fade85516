#include "write.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "errors.h"

namespace itemsort {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DecimalDigits(std::uint32_t u) noexcept {
  int n = 1;
  for (std::uint32_t bound = 10; n < 10 && u >= bound; bound *= 10) ++n;
  return n;
}

// Two digits at a time from the right.
char* FormatItem(Item x, char* out) noexcept {
  std::uint32_t u = static_cast<std::uint32_t>(x);
  if (x < 0) {
    *out++ = '-';
    u = 0u - u;
  }
  char* const end = out + DecimalDigits(u);
  char* p = end;
  while (u >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (u % 100), 2);
    u /= 100;
  }
  if (u >= 10) {
    std::memcpy(p - 2, kDigitPairs + 2 * u, 2);
  } else {
    p[-1] = static_cast<char>('0' + u);
  }
  return end;
}

// Room behind the formatted text for the 16-byte copies of ready-made items.
constexpr std::size_t kSlack = 16;

}  // namespace

// One item's text with its blank, padded so that it is copied in one move.
struct SetWriter::ItemText {
  char text[15];
  std::uint8_t size;
};

SetWriter::SetWriter(int fd, std::size_t capacity)
    : fd_(fd),
      capacity_(std::max(capacity, kMaxItemChars + 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + kSlack)) {}

SetWriter::SetWriter(std::string& sink, std::size_t capacity) : SetWriter(-1, capacity) {
  sink_ = &sink;
}

SetWriter::~SetWriter() = default;

void SetWriter::PrepareFor(Item low, Item high, std::size_t items) {
  const std::uint64_t count = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  if (high < low || count > (std::uint64_t{1} << 16) || count > 4 * std::uint64_t{items} + 256)
    return;
  text_ = std::make_unique_for_overwrite<ItemText[]>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ItemText& t = text_[i];
    char* end = FormatItem(static_cast<Item>(static_cast<std::uint32_t>(low) + i), t.text);
    *end++ = ' ';
    t.size = static_cast<std::uint8_t>(end - t.text);
  }
  text_low_ = low;
  text_count_ = static_cast<std::uint32_t>(count);
}

// Each item with its blank: ready-made text where there is some, else digits.
char* SetWriter::FormatItems(ItemSpan set, char* out) const noexcept {
  for (Item x : set) {
    const std::uint32_t i = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(text_low_);
    if (i < text_count_) {
      std::memcpy(out, &text_[i], sizeof(ItemText));
      out += text_[i].size;
    } else {
      out = FormatItem(x, out);
      *out++ = ' ';
    }
  }
  return out;
}

void SetWriter::Write(ItemSpan set) {
  const std::size_t need = kMaxItemChars * set.size() + 1;
  if (need > capacity_ - used_) Flush();
  // A line longer than the whole buffer goes out in buffer-sized pieces.
  const std::size_t per_piece = (capacity_ - 1) / kMaxItemChars;
  while (need > capacity_ && set.size() > per_piece) {
    used_ =
        static_cast<std::size_t>(FormatItems(set.first(per_piece), buffer_.get()) - buffer_.get());
    Flush();
    set = set.subspan(per_piece);
  }
  char* end = FormatItems(set, buffer_.get() + used_);
  *end++ = '\n';
  used_ = static_cast<std::size_t>(end - buffer_.get());
}

void SetWriter::Flush() {
  if (sink_) {
    sink_->append(buffer_.get(), used_);
    used_ = 0;
    return;
  }
  const char* p = buffer_.get();
  std::size_t left = used_;
  while (left != 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    wrote_ = true;
  }
  used_ = 0;
}

void SetWriter::Finish() {
  Flush();
  if (sink_) return;
  // A descriptor that was closed from the start is no error when nothing was
  // written to it.
  if (::close(fd_) != 0 && !(errno == EBADF && !wrote_) && errno != EINTR) {
    throw WriteError(errno);
  }
}

}  // namespace itemsort
