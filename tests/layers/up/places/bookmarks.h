#pragma once
#include "reader/book.h"
