#include "download/site.h"
#include "reader/book.h"
  #  include "places/bookmarks.h"
