#pragma once

#include <cstddef>

// The TrueType font of the vector renderer, Roboto Regular, compiled into the
// program at build time. The bytes are read-only and live for the whole
// process, so the font atlas may use them in place (register them with
// freeData 0). Any thread may read them.

namespace hw::embedded
{
extern const unsigned char robotoRegular[];
extern const std::size_t robotoRegularSize;
} // namespace hw::embedded

namespace hw
{
struct EmbeddedFont
{
    const unsigned char* data;
    int size; // bytes
};

inline EmbeddedFont robotoRegularFont()
{
    return { embedded::robotoRegular, (int) embedded::robotoRegularSize };
}
} // namespace hw
