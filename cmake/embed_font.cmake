# Writes OUTPUT: a C++ source with the bytes of the TrueType font FONT behind
# kelpo::ui::embedded_font.
file(READ ${FONT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(body "// Made by cmake/embed_font.cmake from ${FONT}.\n#include \"ui/fonts.h\"\n\nnamespace kelpo::ui {\nnamespace {\nconstexpr std::uint8_t kFont[] = {${bytes}};\n}  // namespace\n\nstd::span<const std::uint8_t> embedded_font() { return kFont; }\n\n}  // namespace kelpo::ui\n")
file(WRITE ${OUTPUT}.new "${body}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
