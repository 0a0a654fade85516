// The bare include that callers wrote before <itemsort/Bitmap.h>, which still works; the
// library's private headers are on no user's include path.
#include <Bitmap.h>

#if __has_include(<words.h>) || __has_include(<kernels.h>)
#error "a private header of the bit-set library is on the include path"
#endif

bool OldIncludeWorks() {
  itemsort::Bitmap bits(3);
  bits.SetBit(2, true);
  return bits.CountOnes() == 1;
}
