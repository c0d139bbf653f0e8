// Test helper: GBK bytes from UTF-8 literals.
#pragma once

#include <string>

#include "platform/codepage.h"

inline std::string Gbk(const char* utf8)
{
    return txt::Utf8ToGbk(utf8);
}
