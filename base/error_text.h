// The message of the general error report: a full stop is added after a last character that sorts after ".".
#pragma once

#include "base/text_utils.h"

namespace txt {
Text WithFullStop(const Text& message);
}
