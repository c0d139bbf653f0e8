#pragma once
#include "base/text.h"
#include "tests/helper.h"
// #include "app/window.h" is not written here: a comment
