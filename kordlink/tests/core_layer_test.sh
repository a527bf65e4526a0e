#!/usr/bin/env bash
# kordlink's core stays free of the system: kordlink_core compiles only files
# of core/, and no file there includes a system header or one of the
# platforms' (a POSIX or Windows header compiles on its own system and
# breaks the other, or the fuzz build, only later), nor asks which system
# or compiler it is built for: what differs is the platform's to say.
# Usage: core_layer_test.sh SOURCE_DIR SOURCES_OF_KORDLINK_CORE...
set -euo pipefail
source_dir=$1
shift
core="$source_dir/kordlink/core"
status=0
for source in "$@"; do
  # As the target lists them: relative to kordlink/, or whole.
  [[ $source == /* ]] || source="$source_dir/kordlink/$source"
  case $(realpath -m "$source") in
    "$core"/*) ;;
    *) echo "kordlink_core compiles ${source#$source_dir/}, which is not in kordlink/core"; status=1 ;;
  esac
done
# Standard C++ headers have no ".h"; the quoted ones must be the core's own or
# the system-free headers of serial_text (hex_text.hpp with it), wirelog and
# the messages' marking (tr.hpp).
allowed=" hex_text.hpp line_settings.hpp port_results.hpp tr.hpp trouble.hpp wire_log.hpp "
for file in "$core"/*; do
  while IFS= read -r header; do
    case $header in
      \<*.h\>) echo "${file#$source_dir/} includes the system header $header"; status=1 ;;
      \<*\>) ;;
      \"*\")
        name=${header//\"/}
        [[ -e "$core/$name" || $allowed == *" $name "* ]] ||
          { echo "${file#$source_dir/} includes $header, from outside the core"; status=1; } ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$file")
done
# The macros that name a system or a compiler.
system_macros='_WIN32|_WIN64|__MINGW32__|__MINGW64__|__CYGWIN__|_MSC_VER|__linux__|__linux|__unix__|__unix|__APPLE__|__MACH__|__FreeBSD__|__NetBSD__|__OpenBSD__|__sun|_POSIX_VERSION'
while IFS= read -r hit; do
  echo "${hit#$source_dir/}: a system's macro in the core"
  status=1
done < <(grep -HnEw "$system_macros" "$core"/* || true)
[ $status -eq 0 ] && echo "kordlink/core: $(ls "$core" | wc -l) files, no system header or macro, nothing else compiled"
exit $status
