// Bitmap when memory runs out: assignment keeps its target whole, and operator| / operator&
// release the new object when its storage cannot be had. The array and object allocation
// functions are replaced here to fail on request and to count what is live.
#include <gtest/gtest.h>
#include <itemsort/Bitmap.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bitmap_test_util.h"

namespace {
bool failNextArray = false;
long liveObjects = 0;

void* Allocate(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

void ReleaseObject(void* p) noexcept {
  if (p != nullptr) {
    --liveObjects;
  }
  std::free(p);
}
}  // namespace

void* operator new[](std::size_t size) {
  if (failNextArray) {
    failNextArray = false;
    throw std::bad_alloc();
  }
  return Allocate(size);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  ++liveObjects;
  return p;
}
void operator delete(void* p) noexcept { ReleaseObject(p); }
void operator delete(void* p, std::size_t) noexcept { ReleaseObject(p); }

namespace itemsort {
namespace {

using testing::Make;
using testing::Render;

TEST(BitmapAllocation, FailedAssignmentLeavesTheTargetAsItWas) {
  Bitmap target = Make({10, {1, 9, 12}});
  target.SetID(7);
  const Bitmap source = Make({130, {3, 129}});
  const std::string before = Render(target);

  failNextArray = true;
  EXPECT_THROW(target = source, std::bad_alloc);
  EXPECT_FALSE(failNextArray);
  EXPECT_EQ(target.NumBits(), 10);
  EXPECT_EQ(target.NumBytes(), 2);
  EXPECT_EQ(target.GetID(), 7);
  EXPECT_EQ(Render(target), before);

  target = source;  // and it is still a sound target
  EXPECT_TRUE(target == source);
}

TEST(BitmapAllocation, FailedStorageReleasesTheNewObject) {
  const Bitmap a = Make({64, {0, 63}});
  const Bitmap b = Make({64, {1}});
  for (const bool unite : {true, false}) {
    SCOPED_TRACE(unite ? "|" : "&");
    const long live = liveObjects;
    failNextArray = true;
    try {
      const std::unique_ptr<Bitmap> result = unite ? a | b : a & b;
      ADD_FAILURE() << "no allocation failure";
    } catch (const std::bad_alloc&) {
    }
    EXPECT_FALSE(failNextArray);
    EXPECT_EQ(liveObjects, live);
  }
}

}  // namespace
}  // namespace itemsort
