#pragma once
#include "settings/options.h"
