// stb_image_write's implementation, in a unit of its own so that its
// warnings stay out of ours. Only the callback writers are used.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
