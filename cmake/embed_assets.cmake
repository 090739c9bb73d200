cmake_minimum_required(VERSION 3.25)
# Writes a C++ source holding every file of the web interface's build output
# (DIST_DIR) as a byte array, keyed by its path below that folder ("/index.html").
# Run with: cmake -DDIST_DIR=... -DOUTPUT=... -P embed_assets.cmake
file(GLOB_RECURSE files RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "no index.html in ${DIST_DIR}: build the web interface first")
endif()
set(arrays "")
set(entries "")
set(n 0)
foreach(rel ${files})
  file(READ "${DIST_DIR}/${rel}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(16) const unsigned char kFile${n}[${size} + 1] = {${bytes}0};\n")
  string(APPEND entries "    {\"/${rel}\", {kFile${n}, ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the web interface's build output; do not edit.
#include \"shell/assets.hpp\"

namespace zn::shell {

namespace {

${arrays}
const EmbeddedFile kFiles[] = {
${entries}};

}  // namespace

std::span<const EmbeddedFile> embedded_assets() { return kFiles; }

}  // namespace zn::shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
