#include "places/marks.h"
#include "base/text.h"
#include <QString>
