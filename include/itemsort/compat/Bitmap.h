// Bitmap.h under its old bare name, for callers written before <itemsort/Bitmap.h>.
#pragma once

#include <itemsort/Bitmap.h>
