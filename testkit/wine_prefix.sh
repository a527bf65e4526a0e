# Sourced by the Wine test runners and the Wine benches: finds Wine, makes a
# fresh prefix under a temporary folder and maps COM1 and COM2 to fixed paths
# there. A 64-bit prefix: it runs the 32-bit programs as well (wine32 installed).
#
# A new prefix is 1.3 GB and a minute of a busy machine's time: it is made once
# per user and Wine version (wine_template, under TMPDIR), and each run's prefix
# is a copy whose programs and libraries are hard links to it (nothing writes
# those in place) and whose other files are its own.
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
# PATH from Wine's next start on. The server is down, so the registry is the
# text file it reads when it starts: the value is written there.
wine_map_port() {
  local reg=$WINEPREFIX/system.reg
  case $2 in *'"'* | *'\'*) echo "cannot map $1 to a path with a quote or a backslash: $2" >&2; return 1 ;; esac
  awk -v name="$1" -v path="$2" '
    function put() { printf "\"%s\"=\"%s\"\n", name, path; done = 1 }
    BEGIN { key = "[Software\\\\Wine\\\\Ports]" }
    index($0, key) == 1 { inside = 1; print; next }
    inside && ($0 == "" || substr($0, 1, 1) == "[") { put(); inside = 0 }
    inside && toupper(substr($0, 1, length(name) + 3)) == "\"" toupper(name) "\"=" { next }
    { print }
    END {
      if (inside) put()
      else if (!done) { print ""; print key; put() }
    }' "$reg" >"$reg.new" && mv "$reg.new" "$reg" || { echo "cannot map $1 in $reg" >&2; return 1; }
}

# Prints the path of the template prefix of this user and this Wine, made the
# first time (by one run; the others wait for it).
wine_template() {
  local root key made lock status=0
  root=${TMPDIR:-/tmp}/clock-drivers-wine-$(id -u)
  mkdir -p -m 700 "$root" && [ -O "$root" ] || return 1
  key=$("$wine64" --version 2>/dev/null | tr -c 'A-Za-z0-9.~+\n' '-')-$(stat -L -c %Y "$wine64") || return 1
  made=$root/$key
  exec {lock}>"$root/lock" && flock -w 600 "$lock" || return 1
  if ! [ -f "$made/prefix/system.reg" ]; then
    rm -rf "$made.new" && mkdir "$made.new" &&
      (export WINEPREFIX=$made.new/prefix
        "$wine64" wineboot -i >"$made.new/wineboot.log" 2>&1 || { cat "$made.new/wineboot.log" >&2; exit 1; }
        wine_stop_server) &&
      mv "$made.new" "$made" || status=1
  fi
  exec {lock}>&-
  ((status == 0)) && echo "$made/prefix"
}

# wine_copy_template DEST: DEST becomes a prefix of its own made from the
# template: every file copied but the .dll and .exe files, which are linked.
wine_copy_template() {
  local template
  template=$(wine_template) && mkdir "$1" || return 1
  tar -C "$template" --exclude='*.dll' --exclude='*.exe' -cf - . | tar -C "$1" -xf - &&
    (cd "$template" && find . -type f \( -name '*.dll' -o -name '*.exe' \) -print0 |
      xargs -0 cp -l --parents -t "$1")
}

# Finds Wine and sets what every run of it here shares.
wine_tools() {
  wine64=$(wine_find_tool wine64 wine64) || return 1
  wineserver=$(wine_find_tool wineserver64 wineserver) || return 1
  export WINESERVER=$wineserver WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no runtime installers in a fresh prefix
  unset DISPLAY WAYLAND_DISPLAY
}

# The template made ahead, as the test gate does while it builds, so that its
# writing is not beside tests that keep time.
wine_prepare_template() {
  wine_tools && wine_template >/dev/null
}

wine_setup() {
  local dir=$1
  wine_tools || return 1
  export WINEPREFIX=$dir/prefix
  com1=$dir/com1
  com2=$dir/com2
  if ! wine_copy_template "$WINEPREFIX"; then
    echo "no template prefix: making one of its own" >&2
    rm -rf "$WINEPREFIX"
    "$wine64" wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log" >&2; return 1; }
    wine_stop_server
  fi
  # Wine rewrites dosdevices/com1 at every start; the registry mapping stays.
  wine_map_port COM1 "$com1" && wine_map_port COM2 "$com2"
}
