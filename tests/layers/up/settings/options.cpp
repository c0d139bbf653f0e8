#include "settings/options.h"

#include "base/text.h"
#include "reader/book.h"
