# Sourced by the Wine test runner and the Wine bench: finds Wine, makes a fresh
# prefix under a temporary folder and maps COM1 and COM2 to fixed paths there.
# A 64-bit prefix: it runs the 32-bit programs as well (wine32 installed).
#
# After wine_setup TMP_DIR: $wine64, $wineserver, $com1, $com2 are set and WINEPREFIX,
# WINESERVER, WINEDEBUG are exported. wine_stop_server ends the server.

# Debian keeps the 64-bit loader and the server in Wine's library folder, off PATH.
wine_find_tool() {
  local found
  found=$(dpkg -L wine64 2>/dev/null | grep -E "/$1\$" | head -n1)
  [ -n "$found" ] && [ -x "$found" ] || found=$(command -v "$2" 2>/dev/null)
  [ -n "$found" ] || { echo "cannot find $2 (install wine64)" >&2; return 1; }
  echo "$found"
}

wine_stop_server() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}

# Polls until the command succeeds; false after about the given seconds.
wine_wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 20))
  until "$@"; do
    ((tries-- > 0)) || return 1
    sleep 0.05
  done
}

# wine_map_port NAME PATH: the registry maps the port NAME (COM7, COM12) to
# PATH from Wine's next start on.
wine_map_port() {
  # A fresh prefix's server, started beside others on a busy machine, now and
  # then refuses the first change: it is tried again, and its words shown.
  local try said
  for try in 1 2 3; do
    said=$("$wine64" reg add 'HKLM\Software\Wine\Ports' /v "$1" /t REG_SZ /d "$2" /f 2>&1) && return 0
  done
  echo "cannot map $1 in the Wine registry: $said" >&2
  return 1
}

wine_setup() {
  local dir=$1
  wine64=$(wine_find_tool wine64 wine64) || return 1
  wineserver=$(wine_find_tool wineserver64 wineserver) || return 1
  export WINEPREFIX=$dir/prefix WINESERVER=$wineserver WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no runtime installers in a fresh prefix
  unset DISPLAY WAYLAND_DISPLAY
  com1=$dir/com1
  com2=$dir/com2
  "$wine64" wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log" >&2; return 1; }
  # Wine rewrites dosdevices/com1 at every start; the registry mapping stays.
  wine_map_port COM1 "$com1" && wine_map_port COM2 "$com2" || return 1
  wine_stop_server
}
