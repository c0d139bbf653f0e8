#include "base/error_text.h"

namespace txt {

Text WithFullStop(const Text& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace txt
