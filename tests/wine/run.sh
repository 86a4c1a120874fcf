#!/usr/bin/env bash
# The Windows builds (32-bit x86 and x86-64) end to end under Wine, in one Xvfb screen and
# one Wine prefix, with a PulseAudio null sink as the sound device. For each build: first
# the backend checks (win32_backend_check.exe) and GDI's bitmap conversion against ours
# (win32_image_check.exe), then the demo
# as a person would use it: the start-up question answered No, the scene in a 640x480
# window, F1 with the full-screen mode refused by Wine's display driver and the fallback
# question answered Yes, Escape to quit with exit code 0; meanwhile the sink's monitor is
# recorded, and its stretch before F1 must be one continuous play of the song as xmrender
# renders it. A fresh Wine prefix per run.
# Needs scripts/build-windows to have run, and xmrender from the Linux build.
#   QUILLO_WINDOWS_BUILDS   the build folders, default "build/windows-x64 build/windows-x86"
# Last line: "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
. "$root/tests/e2e/keys.sh"
builds=()
for b in ${QUILLO_WINDOWS_BUILDS:-build/windows-x64 build/windows-x86}; do
    builds+=("$(realpath -m "$b")")
done
host=$(realpath -m "${QUILLO_HOST_BUILD:-build/normal}")
art_root=$(realpath -m "${QUILLO_ARTEFACTS:-build}")/wine

passed=0
failed=0
label=""
ok() { echo "ok   $label$1"; passed=$((passed + 1)); }
bad() { echo "FAIL $label$1"; failed=$((failed + 1)); }
check() { if [ "$1" -eq 0 ]; then ok "$2"; else bad "$2"; fi; }
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

tmp=$(mktemp -d /tmp/quillo-wine.XXXXXX)
xvfb_pid=""
pulse_pid=""
record_pid=""
demo_pid=""
cleanup() {
    [ -d "$tmp/prefix" ] && WINEPREFIX=$tmp/prefix timeout 20 wineserver -k 2>/dev/null
    for pid in $demo_pid $record_pid $pulse_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

for build in "${builds[@]}"; do
    for f in quillo.exe win32_backend_check.exe win32_image_check.exe win32_png_check.exe \
        data/ZidiDizev.XM; do
        if [ ! -f "$build/$f" ]; then
            bad "$build/$f exists (run scripts/build-windows)"
            finish
        fi
    done
done

# Everything below writes only under $tmp: home, runtime dirs, Wine prefix.
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
if [ ! -s "$tmp/display" ]; then
    bad "Xvfb started"
    finish
fi
export DISPLAY=:$(head -1 "$tmp/display")
keys_no_repeat
check $? "key auto-repeat off in the X server"

export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
mkdir -p "$PULSE_RUNTIME_PATH"
socket=$PULSE_RUNTIME_PATH/native
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
    --load="module-null-sink sink_name=quillo_sink rate=44100 channels=2" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    >"$tmp/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1
check $? "PulseAudio with a null sink started"

export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One rendering thread for Mesa's software rasteriser leaves the cores to Wine's sound path,
# which otherwise underruns while the demo draws back to back.
export LP_NUM_THREADS=1
timeout 300 wineboot --init >"$tmp/wineboot.log" 2>&1
check $? "fresh Wine prefix made"
timeout 30 wineserver -w

# The song as xmrender renders it, longer than any stretch judged, and the program that
# matches a recording against it: made once for every build.
xmrender=$(find "$host" -maxdepth 3 -name xmrender -type f -perm -u+x 2>/dev/null | head -1)
reference=""
if [ -z "$xmrender" ]; then
    bad "xmrender found in $host"
elif ! timeout 120 "$xmrender" "${builds[0]}/data/ZidiDizev.XM" "$tmp/reference.wav" \
    --seconds 180 --rules demo >"$tmp/xmrender.log" 2>&1; then
    bad "xmrender rendered the song"
elif ! c++ -O2 -o "$tmp/audio_match" "$root/tests/wine/audio_match.cpp" \
    "$root/tests/wine/audio_timeline.cpp" 2>"$tmp/cc.log"; then
    cat "$tmp/cc.log"
    bad "audio_match compiled"
else
    reference=$tmp/reference.wav
fi

# PNG files of every kind and pngBind's texels for them as the Linux build decodes them,
# with and without a viewing gamma; each Windows build must give the same.
png_dir=$tmp/png
mkdir -p "$png_dir"
if c++ -O2 -I "$root/src" -o "$tmp/png_texels" "$root/tests/wine/png_texels.cpp" \
    "$root/src/glpng/glpng.cpp" -lpng -lGL 2>"$tmp/cc-png.log" &&
    "$tmp/png_texels" write "$png_dir" &&
    "$tmp/png_texels" dump "$png_dir"/*.png >"$tmp/png-linux.txt" &&
    VIEWING_GAMMA=1.7 "$tmp/png_texels" dump "$png_dir"/*.png >"$tmp/png-linux-gamma.txt"; then
    png_ready=1
else
    cat "$tmp/cc-png.log"
    bad "PNG fixtures and the Linux texels made"
    png_ready=0
fi
# Compares the texels a Windows build gives with the Linux ones.
check_png() { # build gamma-or-empty linux-dump
    local name="pngBind texels match Linux${2:+ with VIEWING_GAMMA=$2}" out
    out=$art/png${2:+-gamma}.txt
    (cd "$png_dir" && VIEWING_GAMMA=$2 timeout 120 wine "$1/win32_png_check.exe" dump *.png) \
        2>/dev/null | tr -d '\r' >"$out"
    if cmp -s "$out" "$3"; then
        ok "$name ($(grep -c ': ' "$3") decodes)"
    else
        diff "$3" "$out" | head -5
        bad "$name"
    fi
}

# Whole seconds of a raw 16-bit stereo 44100 Hz recording from its first sound on.
sound_seconds() { # file
    local out first size
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    out=$(cmp "$1" /dev/zero 2>/dev/null | head -1)
    case $out in
        *differ*) first=${out##*byte }; first=${first%%,*} ;;
        *) echo 0; return ;;
    esac
    echo $(((size - first) / 176400))
}

# A check program's own "ok"/"FAIL" lines and its "N passed, M failed" summary.
run_check() { # name exe args...
    local name=$1 exe=$2 log=$art/$1.log summary
    shift 2
    (cd "$tmp/check" && timeout 300 wine "$exe" "$@") >"$log" 2>&1
    tr -d '\r' <"$log" | grep -aE '^(ok|FAIL) ' | sed "s/^/$label$name: /"
    summary=$(tr -d '\r' <"$log" | grep -aE '^[0-9]+ passed, [0-9]+ failed$' | tail -1)
    if [[ $summary =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
        passed=$((passed + BASH_REMATCH[1]))
        failed=$((failed + BASH_REMATCH[2]))
    else
        bad "$name checks ran to the end"
    fi
    timeout 20 wineserver -k
    timeout 20 wineserver -w
}

run_build() { # build folder
local build=$1
art=$art_root/$(basename "$build")
mkdir -p "$art"

# --- The backend on its own, and the bitmap conversion.
rm -rf "$tmp/check"
mkdir -p "$tmp/check"
run_check backend "$build/win32_backend_check.exe" audio
run_check image "$build/win32_image_check.exe" "$build"/data/*.bmp
if [ "$png_ready" = 1 ]; then
    check_png "$build" "" "$tmp/png-linux.txt"
    check_png "$build" 1.7 "$tmp/png-linux-gamma.txt"
fi

# --- The demo.
run=$tmp/run
rm -rf "$run"
mkdir -p "$run"
cp "$build/quillo.exe" "$run/"
cp -r "$build/data" "$run/data"
# A large capture buffer: a short one overruns, losing sound, when the recorder waits for a
# core on a busy machine. It only delays when the bytes reach the file.
parec -d quillo_sink.monitor --format=s16le --rate=44100 --channels=2 --raw \
    --latency-msec=500 >"$tmp/recording.raw" 2>"$tmp/parec.log" &
record_pid=$!
cut=0
(cd "$run" && exec timeout 400 wine quillo.exe) >"$art/quillo.log" 2>&1 &
demo_pid=$!

window_size() { # window -> "WxH+X+Y" of its X window (the client area under Wine)
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}
find_window() { # title-regex width height timeout -> id of a visible window of that size
    local deadline=$((SECONDS + $4)) w
    while [ $SECONDS -lt $deadline ]; do
        for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            case $(window_size "$w") in "$2x$3+"*) echo "$w"; return 0 ;; esac
        done
        sleep 0.3
    done
    return 1
}
# Black bars over the top and bottom 15 % of the client area and a scene that is not one
# flat colour between them.
check_scene() { # screenshot-name geometry
    local shot=$art/$1.png w h x y bar inner top bottom spread
    import -window root "$shot"
    IFS='x+' read -r w h x y <<<"$2"
    bar=$((h * 15 / 100))
    inner=$((bar - 2))
    top=$(convert "$shot" -crop "${w}x${inner}+${x}+${y}" +repage -format '%[fx:int(255*maxima)]' info:)
    bottom=$(convert "$shot" -crop "${w}x${inner}+${x}+$((y + h - inner))" +repage \
        -format '%[fx:int(255*maxima)]' info:)
    spread=$(convert "$shot" -crop "${w}x$((h - 2 * bar - 4))+${x}+$((y + bar + 2))" +repage \
        -colorspace Gray -format '%[fx:int(1000*standard_deviation)]' info:)
    echo "     $1: top bar max $top, bottom bar max $bottom, scene spread $spread"
    [ "$top" = 0 ] && [ "$bottom" = 0 ] && [ "${spread:-0}" -gt 20 ]
}

# Answers a message box: presses the key on it (without a hold, see keys.sh) until no
# window of its title has been visible for a second. A box that has just appeared on a busy
# machine may not take its first key yet, and may be unmapped for a moment while Wine sets
# it up; a box takes only one answer, so a second press cannot answer twice.
answer_box() { # window title-regex key
    local try gone
    for try in 1 2 3; do
        press_key "$1" "$3" 0
        gone=0
        for _ in $(seq 50); do
            if xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; then
                gone=0
            else
                gone=$((gone + 1))
                [ "$gone" -ge 5 ] && return 0
            fi
            sleep 0.2
        done
        echo "     the box $2 is still there after key $3 (try $try)"
        set -- "$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1)" "$2" "$3"
    done
    return 1
}
answer() { # title-regex key -> true when a visible window of that title came and was answered
    local w
    w=$(timeout 120 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -z "$w" ]; then
        echo "     no window titled $1 within 120 s"
        return 1
    fi
    answer_box "$w" "$1" "$2"
}

question=$(timeout 120 xdotool search --sync --onlyvisible --name '^Start FullScreen\?$' 2>/dev/null | head -1)
if [ -n "$question" ]; then
    ok "start-up question shown"
    answer_box "$question" '^Start FullScreen\?$' n
    demo=$(find_window '^Quillo \(Brannoc version\)$' 640 480 120)
    check $? "answered No: a 640x480 window"
    if [ -n "$demo" ]; then
        sleep 5
        check_scene wine-640x480 "$(window_size "$demo")"
        check $? "scene drawn between black letterbox bars (640x480)"
        # Enough of the song before F1 to judge it over several rings; the recording is
        # cut here, at what reached the file before F1 (the song starts again after it).
        heard=0
        for _ in $(seq 120); do
            heard=$(sound_seconds "$tmp/recording.raw")
            [ "$heard" -ge 12 ] && break
            sleep 0.5
        done
        echo "     $heard s of sound recorded before F1"
        cut=$(stat -c %s "$tmp/recording.raw")
        press_key "$demo" F1
        fallback=$(timeout 90 xdotool search --sync --onlyvisible --name '^Quillo$' 2>/dev/null | head -1)
        check $([ -n "$fallback" ]; echo $?) "F1: full screen refused, the fallback question shown"
        if [ -n "$fallback" ]; then
            answer_box "$fallback" '^Quillo$' y
            demo=$(find_window '^Quillo \(Brannoc version\)$' 512 384 120)
            check $? "answered Yes: a 512x384 window"
            if [ -n "$demo" ]; then
                sleep 3
                check_scene wine-512x384 "$(window_size "$demo")"
                check $? "scene drawn between black letterbox bars (512x384)"
                # Escape until the window goes: a second Escape does no harm to a demo that is
                # already closing, and a window that has only just come may miss the first.
                for try in 1 2 3; do
                    press_key "$demo" Escape
                    for _ in $(seq 100); do
                        xwininfo -id "$demo" 2>/dev/null | grep -q IsViewable || break 2
                        sleep 0.2
                    done
                    echo "     the demo's window is still there after Escape (try $try)"
                done
            fi
        fi
    fi
else
    bad "start-up question shown"
fi

wait_demo() { # sets code to the demo's exit code, or "timeout" after 120 s
    code=timeout
    for _ in $(seq 1200); do
        if ! kill -0 "$demo_pid" 2>/dev/null; then
            wait "$demo_pid"
            code=$?
            break
        fi
        sleep 0.1
    done
    kill "$demo_pid" 2>/dev/null
    demo_pid=""
}
wait_demo
check $([ "$code" = 0 ]; echo $?) "Escape ends the demo with exit code 0 (got $code)"
kill "$record_pid" 2>/dev/null
wait "$record_pid" 2>/dev/null
record_pid=""
sox -t raw -r 44100 -e signed -b 16 -c 2 "$tmp/recording.raw" "$art/wine-recording.wav" \
    2>/dev/null || cp "$tmp/recording.raw" "$art/wine-recording.raw"
timeout 20 wineserver -k
timeout 20 wineserver -w

# --- Full screen asked for at start-up, refused, and the windowed fallback declined: the
# program says so and ends with exit code 0.
(cd "$run" && exec timeout 400 wine quillo.exe) >"$art/quillo-declined.log" 2>&1 &
demo_pid=$!
answer '^Start FullScreen\?$' y && answer '^Quillo$' n && answer '^ERROR$' Return
check $? "start-up full screen refused, fallback declined: the closing message shown"
wait_demo
check $([ "$code" = 0 ]; echo $?) "after the closing message the demo ends with exit code 0 (got $code)"

# --- The sound: what the sink played before F1 against the song rendered offline.
if [ -n "$reference" ]; then
    head -c $((${cut:-0} / 4 * 4)) "$tmp/recording.raw" >"$tmp/before-f1.raw"
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$tmp/before-f1.raw" "$art/wine-before-f1.wav" \
        2>/dev/null || cp "$tmp/before-f1.raw" "$art/wine-before-f1.raw"
    timeout 120 "$tmp/audio_match" "$tmp/before-f1.raw" "$reference" | sed 's/^/     /'
    check "${PIPESTATUS[0]}" "before F1 the sink played the song as xmrender renders it"
fi
}

for build in "${builds[@]}"; do
    label="$(basename "$build"): "
    start=$SECONDS
    run_build "$build"
    echo "     $(basename "$build") under Wine: $((SECONDS - start)) s"
done
label=""
finish
