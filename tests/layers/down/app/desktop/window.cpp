#include "app/window.h"
#include "reader/book.h"
#include "places/marks.h"
#include "../../base/text.h"
