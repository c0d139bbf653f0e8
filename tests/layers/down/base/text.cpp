#include "base/text.h"
#include "text.h"
