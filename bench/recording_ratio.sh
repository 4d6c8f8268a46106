#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures kept of pictures offered when the live view records a simulated
# network camera at 1080p60 and at 4K30, beside `ffmpeg -i URL -c:v libx264
# -preset ultrafast` recording the same stream on the same cores, in
# alternating rounds; with the memory each recording adds and the machine's
# load.
#
#   unshare -n bash -c 'ip link set lo up; bash bench/recording_ratio.sh [build-dir] [seconds] [rounds]'
#
# (a network namespace of its own, or any loopback: the cameras listen on
# 127.0.0.61 and 127.0.0.62 and discovery is pointed at the one measured).
#
# The camera's pictures carry their index (--rtsp-indexcode), so each movie
# says which of them it holds (movie_indexes): kept are the distinct camera
# pictures in the movie. The program's offered are the pictures the camera
# sent between the clicks on Record and on Stop (its index log), or the
# camera's pictures from the movie's first to its last where that is more (the
# pictures on their way at Record), so pictures lost at either end or between
# count as lost; ffmpeg's, which records for a given time from its first
# picture, are the camera's pictures from its movie's first to its last.
# Each round starts the application anew in station mode, connects, records
# for the window and stops; then ffmpeg records for as long. The next round
# runs them the other way round. The application's memory is its peak
# resident size while it records less its size just before Record; ffmpeg's
# is its whole peak (it does nothing but record).
#
# Environment: CASES (default "1920x1080@60:0,1 3840x2160@30:0,1,2,3", each
# size@rate:cores), OTHER_CORES (the cameras', default 4-7), DISPLAY_NUM
# (default 58), MOVIES (a folder each round's movie is copied into), BUSY (that
# many busy loops beside the whole run, on any core, as other programs' work
# runs; default 0).
# Goal: >= 99% kept in both, and at least what ffmpeg keeps; memory within
# 1.2 x ffmpeg's at 1080p60.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
rounds=${3:-3}
cases=${CASES:-"1920x1080@60:0,1 3840x2160@30:0,1,2,3"}
other_cores=${OTHER_CORES:-4-7}
display_num=${DISPLAY_NUM:-58}
here=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) b="$build" ;; *) b="$here/$build" ;; esac
app=${APP:-"$b/overhead"}
sim="$b/tests/fixtures/sim_camera"
indexes="$b/tests/fixtures/movie_indexes"
for p in "$app" "$sim" "$indexes"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done
command -v ffmpeg >/dev/null || { echo "no ffmpeg" >&2; exit 1; }

. "$here/bench/station_app.sh"
bench_start overhead-recording-ratio "$display_num" 1600x1000x24

load() { cut -d' ' -f1-3 /proc/loadavg; }
rss_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
hwm_mb() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }

now_ms() { date +%s%3N; }

# "kept offered first last" of a movie: its distinct camera pictures, the
# camera's pictures from its first to its last, and its first and last index.
kept_offered() {
    local line
    line=$("$indexes" "$1" 960x540 2>/dev/null | tail -1) || true
    awk '{for (i = 1; i < NF; i++) v[$i] = $(i + 1)} END {
             k = v["readable"] - v["repeated"]; o = k + v["skipped"]
             if (k < 0 || o <= 0) print "0 0 -1 -1"; else print k, o, v["first"], v["last"] }' <<<"${line:-}"
}

# "count first last" of the pictures the camera sent one client between two
# wall-clock moments (ms): of the client that had the most of them.
sent_between() {
    awk -v t0="$2" -v t1="$3" '$3 >= t0 && $3 <= t1 {
             n[$1]++; if (!($1 in f)) f[$1] = $2; l[$1] = $2 }
         END { best = ""; for (c in n) if (best == "" || n[c] > n[best]) best = c
               if (best == "") print "0 -1 -1"; else print n[best], f[best], l[best] }' "$1"
}

# Record, as measure_memory.sh clicks it: the bottom bar's expand button, Record, then the bar's button.
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 1; }

# One recording by the application: "kept offered added_mb"; where the
# movie's pictures lie among those sent goes to $work/app.span.
app_round() {
    local camera=$1 cores=$2 log=$3 app_pid x y w h bar_y mid_x before peak movie t_record t_stop
    rm -rf "$work/home"
    station_home "$work" "$camera"
    taskset -c "$cores" "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    station_connect "$app_pid" "$work/app.log" >&2 || { echo "0 0 0"; kill "$app_pid"; return; }
    dismiss_alert "$app_pid" >/dev/null || true
    sleep 3
    read -r x y w h < <(largest_window "$app_pid")
    bar_y=$((y + h - 33)) mid_x=$((x + w / 2))
    click_at $((mid_x + 51)) "$bar_y"
    click_at $((mid_x + 90)) $((bar_y - 65))
    before=$(rss_mb "$app_pid")
    xdotool mousemove $((mid_x - 1)) "$bar_y" click 1
    t_record=$(now_ms)
    peak=$before
    for _ in $(seq $((seconds * 4))); do
        sleep 0.25
        local now; now=$(rss_mb "$app_pid")
        [ "$now" -gt "$peak" ] && peak=$now
    done
    t_stop=$(now_ms)
    xdotool mousemove $((mid_x - 1)) "$bar_y" click 1
    for _ in $(seq 120); do
        movie=$(find "$HOME" \( -name '*.mp4' -o -name '*.mov' \) -not -path '*/Temp/*' -size +100k 2>/dev/null | head -1)
        [ -n "$movie" ] && break
        sleep 0.5
    done
    sleep 1
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    movie=$(find "$HOME" \( -name '*.mp4' -o -name '*.mov' \) -not -path '*/Temp/*' -size +100k 2>/dev/null | head -1)
    grep -o "Recording: [0-9]* of [0-9]* pictures left out.*)" "$work/app.log" | tail -1 >"$work/app.left" || true
    grep -o "the H.264 encoder works at [a-z ]*" "$work/app.log" | sort | uniq -c | tr '\n' ';' >"$work/app.steps" || true
    [ -n "$movie" ] && [ -n "${MOVIES:-}" ] && cp "$movie" "$MOVIES/app-$(date +%s%N).mp4"
    local kept=0 offered=0 first=-1 last=-1 sent sent_first sent_last
    [ -n "$movie" ] && read -r kept offered first last < <(kept_offered "$movie")
    read -r sent sent_first sent_last < <(sent_between "$log" "$t_record" "$t_stop")
    echo "the movie holds pictures $first to $last of the $sent the camera sent ($sent_first to $sent_last)" \
        >"$work/app.span"
    # The pictures on their way at Record start the movie a little before it:
    # offered is the longer of the window and the movie's own span.
    echo "$kept $((sent > offered ? sent : offered)) $((peak - before))"
}

# One recording by ffmpeg: "kept offered peak_mb".
ffmpeg_round() {
    local camera=$1 cores=$2 pid peak=0 out="$work/ffmpeg.mp4"
    rm -f "$out"
    taskset -c "$cores" ffmpeg -v error -nostdin -rtsp_transport tcp -i "rtsp://$camera/video1.sdp" -t "$seconds" \
        -c:v libx264 -preset ultrafast -vsync passthrough "$out" >"$work/ffmpeg.log" 2>&1 &
    pid=$!
    pids+=($pid)
    while kill -0 "$pid" 2>/dev/null; do
        local now; now=$(hwm_mb "$pid")
        [ "${now:-0}" -gt "$peak" ] && peak=$now
        sleep 0.25
    done
    wait "$pid" 2>/dev/null || true
    [ -n "${MOVIES:-}" ] && cp "$out" "$MOVIES/ffmpeg-$(date +%s%N).mp4"
    local kept offered first last
    read -r kept offered first last < <(kept_offered "$out")
    echo "$kept $offered $peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

. "$here/bench/busy_loops.sh"
start_busy_loops "${BUSY:-0}" "" any
pids+=("${busy_pids[@]}")

n=0
for c in $cases; do
    n=$((n + 1))
    size=${c%@*} rest=${c#*@}
    fps=${rest%%:*} cores=${rest#*:}
    camera=127.0.0.6$n
    : >"$work/sent$n"
    taskset -c "$other_cores" "$sim" --address "$camera" --http --rtsp --rtsp-size "$size" --rtsp-fps "$fps" \
        --rtsp-indexcode --rtsp-indexlog "$work/sent$n" >"$work/sim$n.log" 2>&1 &
    pids+=($!)
    sleep 1
    : >"$work/sums$n"
    for r in $(seq "$rounds"); do
        l0=$(load)
        if [ $((r % 2)) -eq 1 ]; then
            read -r ak ao am < <(app_round "$camera" "$cores" "$work/sent$n")
            read -r fk fo fm < <(ffmpeg_round "$camera" "$cores")
        else
            read -r fk fo fm < <(ffmpeg_round "$camera" "$cores")
            read -r ak ao am < <(app_round "$camera" "$cores" "$work/sent$n")
        fi
        echo "$ak $ao $am $fk $fo $fm" >>"$work/sums$n"
        awk -v s="$size@$fps" -v cores="$cores" -v r="$r" -v ak="$ak" -v ao="$ao" -v am="$am" -v fk="$fk" -v fo="$fo" \
            -v fm="$fm" -v l0="$l0" -v l1="$(load)" -v left="$(cat "$work/app.left" 2>/dev/null)" \
            -v steps="$(cat "$work/app.steps" 2>/dev/null)" -v span="$(cat "$work/app.span" 2>/dev/null)" \
            'BEGIN {printf "%s cores %s round %d: program kept %d of %d (%.1f%%), adds %d MB; ffmpeg ultrafast kept %d of %d (%.1f%%), %d MB; load %s -> %s\n   recorder: %s; %s; encoder steps: %s\n",
                    s, cores, r, ak, ao, ao ? 100 * ak / ao : 0, am, fk, fo, fo ? 100 * fk / fo : 0, fm, l0, l1, left, span, steps}'
    done
    am=$(cut -d' ' -f3 "$work/sums$n" | median) fm=$(cut -d' ' -f6 "$work/sums$n" | median)
    awk -v s="$size@$fps" -v cores="$cores" -v am="$am" -v fm="$fm" '{ak += $1; ao += $2; fk += $4; fo += $5}
        END {printf "%s on cores %s over %d rounds: program %.1f%% kept, ffmpeg ultrafast %.1f%% (goal: >= 99%% and >= ffmpeg); memory %d MB against %d MB: %.2f x (medians; goal at 1080p60: <= 1.2)\n",
                    s, cores, NR, ao ? 100 * ak / ao : 0, fo ? 100 * fk / fo : 0, am, fm, fm ? am / fm : 0}' "$work/sums$n"
done
echo "load at the end: $(load); the machine is shared, so other programs' load is in these figures"
