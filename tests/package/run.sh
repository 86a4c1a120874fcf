#!/usr/bin/env bash
# The Debian package as a user gets it: built with debhelper, checked by lintian,
# desktop-file-validate and appstreamcli, installed with apt-get, started from an empty folder
# through its desktop entry under Xvfb (textured picture, the song's exact sound), its tools
# and man pages found from a user's PATH, then purged without leaving a file behind.
# Needs root (apt-get). Artefacts land in $QUILLO_ARTEFACTS/package.
#   tests/package/run.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/e2e/lib.sh"
ARTEFACTS="${QUILLO_ARTEFACTS:-$root/out/test}/package"
rm -rf "$ARTEFACTS" && mkdir -p "$ARTEFACTS"
start_watchdog 600
started=$SECONDS

user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
apt() { apt-get -o DPkg::Lock::Timeout=900 -y -q "$@"; }
installed() { dpkg-query -W -f='${Status}' quillo 2>/dev/null | grep -q 'install ok installed'; }
version=$(sed -n 's/^project(quillo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# build-deb refuses when debian/changelog and project() disagree.
deb=$(cd "$root" && DEB_BUILD_OPTIONS=nocheck scripts/build-deb) || fail "the package did not build"
deb="$root/$deb"
echo "built $(basename "$deb") in $((SECONDS - started)) s"

lintian --fail-on error,warning "$deb" >"$ARTEFACTS/lintian.log" 2>&1 \
    || fail "lintian: $(grep -E '^[EW]:' "$ARTEFACTS/lintian.log")"
echo "lintian: no errors or warnings"

RUN_DIR=$(mktemp -d /tmp/quillo-package.XXXXXX)
reference=$(mktemp /tmp/quillo-reference.XXXXXX)
# A failed run leaves no package installed either.
finish() {
    cleanup
    rm -rf "$RUN_DIR" "$reference" "$reference.wav"
    installed && apt purge quillo >/dev/null 2>&1
}
trap finish EXIT

installed && { apt purge quillo >/dev/null || fail "cannot purge an earlier install"; }
apt install "$deb" >"$ARTEFACTS/install.log" 2>&1 || fail "apt-get install: $(tail -5 "$ARTEFACTS/install.log")"
dpkg -L quillo >"$ARTEFACTS/files.txt"

desktop=/usr/share/applications/org.quillo.Quillo.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
play_desktop=/usr/share/applications/org.quillo.Play.desktop
desktop-file-validate "$play_desktop" || fail "desktop-file-validate $play_desktop"
# The player's entry opens .xm files: its MIME type must be one the installed database knows,
# and the desktop database must hand that type to the entry.
play_mime=$(sed -n 's/^MimeType=\(.*\);$/\1/p' "$play_desktop")
[ "$play_mime" = "audio/x-xm" ] || fail "the player's entry has MimeType '$play_mime'"
grep -qx "$play_mime" /usr/share/mime/types || fail "$play_mime is not in the installed MIME database"
grep -q "^$play_mime=.*org.quillo.Play.desktop" /usr/share/applications/mimeinfo.cache \
    || fail "the desktop database does not open $play_mime with the player"
appstreamcli validate --no-net /usr/share/metainfo/org.quillo.Quillo.metainfo.xml \
    >"$ARTEFACTS/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$ARTEFACTS/appstream.log")"
echo "desktop entries and metainfo valid; $play_mime opens in the player"

# The tools and man pages, from a user's PATH in a folder that has no data/.
cd "$RUN_DIR" || fail "no run folder"
export PATH=$user_path
xmrender --help >/dev/null || fail "xmrender --help"
[ "$(quillo-record --version)" = "quillo-record $version" ] \
    || fail "quillo-record --version says '$(quillo-record --version)', CMakeLists.txt $version"
[ "$(xmrender --version)" = "xmrender $version" ] || fail "xmrender --version: $(xmrender --version)"
[ "$(quillo-play --version)" = "quillo-play $version" ] \
    || fail "quillo-play --version: $(quillo-play --version)"
man -w xmrender quillo-record quillo-play quillo >"$ARTEFACTS/man.txt" \
    || fail "man -w: not every page found"
# The installed player plays the installed song; the disk driver stands in for a device.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$RUN_DIR/play.raw" \
    quillo-play --rules demo /usr/share/games/quillo/data/ZidiDizev.XM </dev/null \
    >"$ARTEFACTS/play.log" 2>&1 &
play_pid=$!
sleep 3
kill -TERM "$play_pid"
wait "$play_pid"
play_status=$?
[ "$play_status" -eq 143 ] || fail "quillo-play ended with $play_status: $(cat "$ARTEFACTS/play.log")"
[ "$(tr -d '\0' <"$RUN_DIR/play.raw" | head -c 1 | wc -c)" -eq 1 ] || fail "quillo-play played silence"
rm -f "$RUN_DIR/play.raw"
quillo-record "$RUN_DIR/short.mp4" --seconds 0.1 --size 64x48 >"$ARTEFACTS/record.log" 2>&1 \
    || fail "quillo-record: $(cat "$ARTEFACTS/record.log")"
grep -q 'no data folder\|cannot load' "$ARTEFACTS/record.log" \
    && fail "quillo-record did not find the installed data: $(cat "$ARTEFACTS/record.log")"
rm -f "$RUN_DIR/short.mp4"
echo "tools, versions and man pages found from PATH"

# The reference: the installed song through the installed xmrender.
song=/usr/share/games/quillo/data/ZidiDizev.XM
compare_seconds=10
bytes=$((compare_seconds * 44100 * 4))
xmrender "$song" "$reference.wav" --rules demo --seconds $((compare_seconds + 5)) >/dev/null 2>&1 \
    || fail "xmrender could not render $song"
tail -c +45 "$reference.wav" >"$reference"
ref_start=$(first_sound "$reference")
[ -n "$ref_start" ] || fail "the offline render is silent"

# The desktop entry's command, started as a menu would (field codes dropped), in the empty
# folder, with its sound going to a file.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[a-zA-Z]//g')
[ -n "$exec_line" ] || fail "no Exec in $desktop"
capture="$RUN_DIR/capture.raw"
start_xvfb 1024x768 || fail "no Xvfb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
start_demo "$exec_line" demo
box=$(wait_for_window 'Start FullScreen?' 30) || fail "start-up question not shown"
press_key "$box" Escape
main=$(wait_for_window 'Quillo (Brannoc version)' 30) || fail "no demo window after No"
for ((i = 0; i < 300; i++)); do
    start=$(first_sound "$capture")
    [ -n "$start" ] && [ "$(size_of "$capture")" -ge $((start + bytes)) ] && break
    kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended: $(cat "$ARTEFACTS/demo.log")"
    sleep 0.2
done
[ -n "$start" ] || fail "the demo played only silence: it did not find its song"
cmp -n "$bytes" "$capture" "$reference" "$start" "$ref_start" >/dev/null \
    || fail "the captured sound differs from xmrender's render of $song"
echo "first $compare_seconds s of sound: identical to xmrender's render"
window_geometry "$main" || fail "no geometry for the demo window"
screenshot desktop-entry
check_scene desktop-entry
# Untextured (no data/ found), the scene is flat colours and a few lines: about a hundred
# distinct colours between the bars; the textured pictures bring tens of thousands.
middle="${WIN_W}x$((WIN_H * 70 / 100 - 4))+${WIN_X}+$((WIN_Y + WIN_H * 15 / 100 + 2))"
colours=$(convert "$ARTEFACTS/desktop-entry.png" -crop "$middle" +repage -format %k info:)
[ "${colours:-0}" -ge 2000 ] || fail "the picture looks untextured ($colours colours)"
echo "textured: $colours colours between the bars"
press_key "$main" Escape
wait_demo_exit 30 || fail "the demo still runs after Escape"
[ "$DEMO_STATUS" -eq 0 ] || fail "the demo exited with $DEMO_STATUS"
stop_xvfb

cd / || exit 1
apt purge quillo >"$ARTEFACTS/purge.log" 2>&1 || fail "apt-get purge: $(tail -5 "$ARTEFACTS/purge.log")"
left=()
while read -r path; do
    # Shared folders (/usr/share/man/man1 ...) stay; only the package's own files must go.
    if [ -e "$path" ] && { [ ! -d "$path" ] || [[ $path == */quillo ]]; }; then left+=("$path"); fi
done <"$ARTEFACTS/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
echo "purged: none of its $(wc -l <"$ARTEFACTS/files.txt") paths left"
echo "package stage passed in $((SECONDS - started)) s"
