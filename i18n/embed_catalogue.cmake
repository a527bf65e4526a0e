# Writes the compiled catalogue MO as a C++ array into OUT, for a program that
# carries its catalogue inside (Windows).
file(READ ${MO} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Made from po/pt.po at build time (i18n/embed_catalogue.cmake).\n"
  "#include <cstddef>\n\nnamespace i18n {\n\n"
  "extern const unsigned char kPortugueseCatalogue[];\nextern const std::size_t kPortugueseCatalogueSize;\n"
  "const unsigned char kPortugueseCatalogue[] = {\n${bytes}\n};\n"
  "const std::size_t kPortugueseCatalogueSize = ${size};\n\n} // namespace i18n\n")
