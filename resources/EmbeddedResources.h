#pragma once

namespace hw::resources
{

/** One picture or icon compiled into the program. The bytes are one zlib stream
    exactly when storedSize differs from uncompressedSize; otherwise they are the
    resource itself. Read-only data, safe from any thread. */
struct EmbeddedResource
{
    int uncompressedSize;
    int storedSize;
    const unsigned char* storedData;
};

/** The entry of the shared set (64002..64035) or the product set (1..10);
    null for any other id or an id the program does not carry. */
const EmbeddedResource* findEmbeddedResource (int id) noexcept;

} // namespace hw::resources
