// The one compilation of stb_truetype's implementation. Its temporary memory
// comes from the font atlas's scratch block (the fontinfo's userdata is the
// atlas), so rasterising glyphs never touches the heap.
#include "render/nanovg/FontAtlas.h"

#define STBTT_malloc(size, userData) nanovg::atlasScratchAlloc ((size), (userData))
#define STBTT_free(ptr, userData) nanovg::atlasScratchFree ((ptr), (userData))
#define STBTT_assert(x) ((void) 0)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
