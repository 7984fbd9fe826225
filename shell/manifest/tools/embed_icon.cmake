# Writes the window icon's raw RGBA bytes (made from the 32x32 PNG) as generated C++.
#   cmake -DINPUT=<rgba file> -DOUTPUT=<cpp file> -DSIZE=<edge> -P embed_icon.cmake
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from the application icon. Do not edit.\n"
  "#include \"window_icon.hpp\"\n\n"
  "namespace quillmoor::manifest {\n\n"
  "namespace {\nconstexpr unsigned char kPixels[] = {${bytes}};\n}  // namespace\n\n"
  "WindowIconPixels window_icon_pixels() { return {${SIZE}, ${SIZE}, kPixels, sizeof kPixels}; }\n\n"
  "}  // namespace quillmoor::manifest\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
