// Uses Bitmap and the item-set library as a user would; exits 0 only if every result is right.
#include <itemsort/Bitmap.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::cerr << "consumer: wrong: " << what << '\n';
    ++failures;
  }
}

}  // namespace

bool OldIncludeWorks();  // old_include.cpp
bool SetsWork();         // sets_use.cpp

int main() {
  using itemsort::Bitmap;
  // 70 positions: the last word is partial, so word-wise code meets its tail.
  Bitmap basket(70);
  Bitmap staples(70);
  for (int pos : {0, 3, 64, 69}) basket.SetBit(pos, true);
  for (int pos : {3, 69}) staples.SetBit(pos, true);
  basket.SetID(7);

  Expect(basket.CountOnes() == 4 && basket.LastOne() == 69, "counting");
  Expect(basket.CountOnesAfter(3) == 2, "counting after a position");
  Expect(staples.ContainedIn(&basket) && !basket.ContainedIn(&staples), "containment");
  Expect(Bitmap::Jaccard(&basket, &staples) == 0.5, "Jaccard");
  Expect(Bitmap::Cosine(&basket, &staples) == 2 / std::sqrt(8.0), "Cosine");

  const Bitmap copy = basket;
  Expect(copy == basket && copy.GetID() == 7, "copy");
  const auto common = basket & staples;
  Expect(*common == staples, "intersection");

  std::ostringstream text;
  text << staples;
  Expect(text.str() == "...X" + std::string(65, '.') + "X" + std::string(2, '.') + "\n",
         "rendering");

  Expect(OldIncludeWorks(), "the bare include");
  Expect(SetsWork(), "the item-set library");

  if (failures == 0) std::cout << "consumer: ok\n";
  return failures == 0 ? 0 : 1;
}
