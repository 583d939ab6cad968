# Writes a C++ source whose function NAME() in namespace listing gives the
# bytes of INPUT as they are, for a text file kept in its own language (the
# page's style sheet and script) and embedded in the program at build time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Function -P EmbedAsset.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n  " bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Made at build time from ${source}; edit that file instead.\n"
  "#include \"listing/PageAssets.h\"\n\n"
  "namespace listing {\n\nnamespace {\n\nconst char kBytes[] = {\n  ${bytes}};\n\n}  // namespace\n\n"
  "std::string_view ${NAME}() { return {kBytes, sizeof kBytes}; }\n\n}  // namespace listing\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
