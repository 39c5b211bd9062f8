#!/usr/bin/env bash
# The whole download wizard under a virtual X server, against the double of the video service:
# two links put on the clipboard (xclip) and pasted with the link page's Paste button, Download,
# the progress page during a slow stream, the summary read back through OCR, and "Convert the
# downloaded file(s) now! " landing on the input list with probed rows. Then the saved files must
# equal what the service served. With VX_DOWNLOAD_MODE=extractor the link is resolved by a
# stand-in of the link extractor instead, whose answer offers a separate video and audio stream:
# the saved file is their join. Exit code 77 means "skipped" (tools missing on this machine).
# Usage: xvfb_download_test.sh <folder of vantorix> <folder of vx_service_double>
#                              [folder for a failure screenshot] [folder for the README screenshots]
set -u
here=$(dirname "$(readlink -f "$0")")

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; double="$3"; work="$4"; artefacts="$5"; shots="$6"; mode="$7"
  VX_TMP="$work/tmp"
  mkdir -p "$VX_TMP"
  # shellcheck source-path=SCRIPTDIR source=xvfb_drive.sh
  . "$here/xvfb_drive.sh"

  fail() {
    echo "FAIL: $*"
    if [ -n "$VX_WID" ] && [ -n "$artefacts" ]; then
      vx_save_png "$artefacts/xvfb_download_failure.png" && echo "window: $artefacts/xvfb_download_failure.png"
    fi
    for wid in $(vx_other_windows); do echo "open window: $(xdotool getwindowname "$wid")"; done
    kill "$VX_PID" "$DOUBLE_PID" 2> /dev/null
    echo "--- program output"; cat "$work/program.log"
    echo "--- service double output"; cat "$work/double.log"
    exit 1
  }
  shot() {
    [ -n "$shots" ] || return 0
    vx_save_png "$shots/$1.png" || fail "no picture $1"
    echo "$shots/$1.png"
  }

  if [ "$mode" = extractor ]; then
    videos=(--stream ccccccccccc "Joined clip" 134 "$work/in/video.mp4" --stream ccccccccccc "Joined clip" 140 "$work/in/audio.m4a")
    expected=1
  else
    videos=(--video aaaaaaaaaaa "Holiday at the sea" "$work/in/holiday.avi" --video bbbbbbbbbbb "Evening concert" "$work/in/concert.mp3")
    expected=2
  fi
  "$double" --port-file "$work/port" --bytes-per-second 150000 "${videos[@]}" > "$work/double.log" 2>&1 &
  DOUBLE_PID=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || fail "the service double did not start"
  host="127.0.0.1:$(cat "$work/port")"
  # The program's own settings point it at the double and at the download folder.
  settings="$XDG_CONFIG_HOME/Vantorix Video Converter"
  mkdir -p "$settings"
  if [ "$mode" = extractor ]; then
    printf '[System]\nOutputURLDir=%s/\nResolver=extractor\nExtractorPath=%s\n' "$work/downloads" "$work/extractor" \
      > "$settings/system.dat"
    links='https://www.youtube.com/watch?v=ccccccccccc\n'
    last="youtube.com/watch"
  else
    printf '[System]\nOutputURLDir=%s/\nVideoServiceHost=%s\n' "$work/downloads" "$host" > "$settings/system.dat"
    links="http://$host/watch?v=aaaaaaaaaaa\nhttp://$host/watch?v=bbbbbbbbbbb\n"
    last=bbbbbbbbbbb
  fi

  vx_start "$exe" "$work/program.log" || fail "the program did not start"
  vx_wait_heading "Welcome to" 20 || fail "mode page"
  vx_click_word '^YouTube$' "${VX_PAGE[@]}" || fail "mode page: no download choice"
  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Copy a YouTube link" 10 || fail "link page"

  # shellcheck disable=SC2059 # the links carry their line breaks
  printf "$links" | xclip -selection clipboard
  vx_wait_word "Paste" 10 "${VX_PAGE[@]}" || fail "link page: no Paste button"
  sleep 0.5 # the clipboard watch enables Paste once the program has seen the new text
  vx_click_word 'Paste' "${VX_PAGE[@]}" || fail "link page: Paste not found"
  vx_wait_text "$last" 10 "${VX_PAGE[@]}" || fail "the links were not pasted"
  shot 06-links

  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Downloading information" 10 || fail "progress page"
  [ "$mode" = extractor ] || vx_wait_text "Downloading\.\.\." 30 "${VX_PAGE[@]}" || fail "progress page: no download under way"
  sleep 0.8
  shot 08-download-progress

  vx_wait_heading "downloading is finished" 90 || fail "the summary page did not appear"
  summary=$(vx_text "${VX_PAGE[@]}")
  echo "summary: $summary"
  grep -Eq "Total files: ?$expected " <<< "$summary " || fail "summary: total files"
  grep -Eq "Successed: ?$expected " <<< "$summary " || fail "summary: succeeded files"
  grep -Eq "Failed: ?0 " <<< "$summary " || fail "summary: failed files"
  shot 09-download-summary

  vx_click_word '^Convert$' "${VX_PAGE[@]}" || fail "summary page: no Convert button"
  vx_wait_heading "Select the videos" 10 || fail "the hand-off did not show the input list"
  vx_wait_text "Duration: 00:00:0" 30 "${VX_PAGE[@]}" || fail "the downloaded files were not probed"
  vx_close || fail "closing"
  kill "$DOUBLE_PID" 2> /dev/null
  if grep -Eq "runtime error:|Sanitizer" "$work/program.log"; then
    VX_WID=""
    fail "the sanitizer reported"
  fi
  exit 0
fi

bin="${1:?folder of the executable}"
double="${2:?folder of vx_service_double}/vx_service_double"
artefacts="${3:-}"
shots="${4:-}"
mode="${VX_DOWNLOAD_MODE:-page}"
[ "$mode" = page ] || shots="" # the README shows the page resolver's run
for tool in xvfb-run xdotool xclip xwd xwdtopnm pamcut pamscale pnmtopng tesseract ffmpeg timeout; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
[ -x "$bin/vantorix" ] || { echo "FAIL: $bin/vantorix missing"; exit 1; }
[ -x "$double" ] || { echo "FAIL: $double missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/in" "$work/downloads"
ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 \
  -t 4 -c:v mpeg4 -q:v 3 -c:a libmp3lame "$work/in/holiday.avi" &&
  ffmpeg -v error -f lavfi -i sine=frequency=523:sample_rate=44100 -t 4 -c:a libmp3lame -b:a 192k "$work/in/concert.mp3" ||
  { echo "FAIL: no test media"; exit 1; }
if [ "$mode" = extractor ]; then
  ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25 -t 3 -c:v libx264 -pix_fmt yuv420p "$work/in/video.mp4" &&
    ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -c:a aac "$work/in/audio.m4a" ||
    { echo "FAIL: no separate streams"; exit 1; }
  # The stand-in prints an answer shaped as the extractor prints it, addressed to the double.
  cat > "$work/extractor" <<STANDIN
#!/bin/sh
port=\$(cat "$work/port")
cat <<JSON
{"id": "ccccccccccc", "title": "Joined clip", "formats": [
 {"format_id": "134", "protocol": "http", "ext": "mp4", "vcodec": "avc1.4d401e", "acodec": "none",
  "url": "http://127.0.0.1:\$port/stream/ccccccccccc/134"},
 {"format_id": "140", "protocol": "http", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2",
  "url": "http://127.0.0.1:\$port/stream/ccccccccccc/140"}]}
JSON
STANDIN
  chmod +x "$work/extractor"
fi

mkdir -m 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
export LSAN_OPTIONS="suppressions=$here/lsan_system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$here/tsan_system.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
timeout -k 10 300 xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 1280x1024x24" \
  bash "$0" --inside "$bin/vantorix" "$double" "$work" "$artefacts" "$shots" "$mode"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: the download wizard ended with $rc"; exit 1; }

leftovers=$(find "$work/downloads" -name '*.part' -o -name '*.joining*')
[ -z "$leftovers" ] || { echo "FAIL: partial files left: $leftovers"; exit 1; }
if [ "$mode" = extractor ]; then
  streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$work/downloads/Joined clip.mp4")
  grep -qx "h264,640,360" <<< "$streams" && grep -qx "aac" <<< "$streams" ||
    { echo "FAIL: joined file streams: $streams"; ls -l "$work/downloads"; exit 1; }
  echo "PASS: Joined clip.mp4 ($(tr '\n' ' ' <<< "$streams"))"
  exit 0
fi
cmp -s "$work/in/holiday.avi" "$work/downloads/Holiday at the sea.mp4" || { echo "FAIL: first file differs"; ls -l "$work/downloads"; exit 1; }
cmp -s "$work/in/concert.mp3" "$work/downloads/Evening concert.mp4" || { echo "FAIL: second file differs"; exit 1; }
echo "PASS: $(ls "$work/downloads" | tr '\n' ' ')"
