/* stb_image's decoders compiled into the picture fuzz target, so the
 * sanitizers see inside them (the system's libstb is not instrumented). */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
