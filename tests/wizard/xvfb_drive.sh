# shellcheck shell=bash disable=SC2034  # the constants and VX_ variables are for the sourcing script
# Helpers that drive the program's main window on an X server the way a user does: clicks at
# window positions, typed text, and reading the window back through OCR. Sourced (not run) by
# the X tests of the wizard and by scripts/screenshots.sh; DISPLAY must already be set.
# Needs xdotool, xwd, netpbm (xwdtopnm, pamcut, pamscale, pnmtopng) and tesseract.
#
# After vx_start: VX_PID (the program), VX_WID (its main window), VX_X/VX_Y/VX_W/VX_H (the
# window's place on the screen). Positions given to the helpers are relative to the window.

VX_PID=""
VX_WID=""
VX_X=0
VX_Y=0
VX_W=0
VX_H=0
VX_TMP="${VX_TMP:?a scratch folder for the pictures}"

# Polls a shell command every 0.2 s until it succeeds or the seconds run out.
vx_poll() {
  local seconds="$1"; shift
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$deadline" ]; do
    "$@" && return 0
    kill -0 "$VX_PID" 2> /dev/null || { echo "the program has ended" >&2; return 1; }
    sleep 0.2
  done
  return 1
}

vx_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$VX_WID")"
  VX_X=$X; VX_Y=$Y; VX_W=$WIDTH; VX_H=$HEIGHT
}

# Starts the executable with the further arguments (its output goes to the log file) and waits
# for its main window.
vx_start() {
  local exe="$1" log="$2"
  shift 2
  "$exe" "$@" > "$log" 2>&1 &
  VX_PID=$!
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -le "$deadline" ] && [ -z "$VX_WID" ]; do
    VX_WID=$(xdotool search --onlyvisible --pid "$VX_PID" 2> /dev/null | head -n 1)
    kill -0 "$VX_PID" 2> /dev/null || break
    [ -n "$VX_WID" ] || sleep 0.2
  done
  [ -n "$VX_WID" ] || { echo "no window appeared" >&2; cat "$log" >&2; return 1; }
  vx_geometry
}

# The visible windows of the program other than the main window (dialogs, message boxes).
vx_other_windows() {
  xdotool search --onlyvisible --pid "$VX_PID" 2> /dev/null | grep -vx "$VX_WID"
}

# Waits for a window of the program whose title starts with the text; prints its id.
vx_wait_window() {
  local title="$1" seconds="$2" wid="" deadline=$((SECONDS + $2))
  while [ "$SECONDS" -le "$deadline" ]; do
    for wid in $(vx_other_windows); do
      case "$(xdotool getwindowname "$wid" 2> /dev/null)" in
        "$title"*) echo "$wid"; return 0 ;;
      esac
    done
    kill -0 "$VX_PID" 2> /dev/null || return 1
    sleep 0.2
  done
  echo "no window \"$title\" within ${seconds}s" >&2
  return 1
}

vx_window_gone() {
  ! xdotool search --onlyvisible --pid "$VX_PID" 2> /dev/null | grep -qx "$1"
}

vx_wait_gone() {
  vx_poll "$2" vx_window_gone "$1"
}

vx_click() {
  xdotool mousemove --sync $((VX_X + $1)) $((VX_Y + $2)) click 1
}

# Skin 0 (wizard/SkinLayout.cpp): the centres of the bottom row's Next and Log buttons (80 x 28
# pictures) and the page area.
VX_NEXT=(562 524)
VX_LOG=(178 524)
VX_PAGE_LEFT=203
VX_PAGE_TOP=74
VX_PAGE=(203 74 525 425)

# Puts the keyboard focus on a window (the main one by default): there is no window manager.
vx_focus() {
  xdotool windowfocus --sync "${1:-$VX_WID}" 2> /dev/null || true
}

vx_type() {
  xdotool type --delay 5 -- "$1"
}

vx_key() {
  xdotool key "$@"
}

# Writes a PNM picture of a rectangle of the screen (default: the main window). The root
# window is read: the shaped main window reads back empty on its own.
vx_grab() {
  local out="$1" left="${2:-$VX_X}" top="${3:-$VX_Y}" width="${4:-$VX_W}" height="${5:-$VX_H}"
  xwd -silent -root | xwdtopnm 2> /dev/null |
    pamcut -left "$left" -top "$top" -width "$width" -height "$height" > "$out" 2> /dev/null
}

# Writes a PNM picture of a window of the program. The main window is cut out of the screen (a
# shaped window reads back empty on its own); other windows are read directly, since the screen
# may not show them (it reads black where Qt gave a window a visual of its own).
vx_grab_window() {
  local wid="$1" out="$2"
  if [ "$wid" = "$VX_WID" ]; then
    vx_grab "$out"
  else
    xwd -silent -id "$wid" | xwdtopnm > "$out" 2> /dev/null
  fi
}

# Saves a PNG of a window of the program (default: the main window).
vx_save_png() {
  local out="$1" wid="${2:-$VX_WID}"
  vx_grab_window "$wid" "$VX_TMP/save.pnm" && pnmtopng -compression 9 < "$VX_TMP/save.pnm" > "$out" 2> /dev/null
}

# Waits until a window of the program shows more than a few colours: a window is mapped before
# its first paint.
vx_painted() {
  vx_grab_window "$1" "$VX_TMP/paint.pnm" &&
    [ "$(ppmhist -noheader "$VX_TMP/paint.pnm" 2> /dev/null | wc -l)" -ge 8 ]
}

vx_wait_painted() {
  vx_poll "$2" vx_painted "$1"
}

# Runs OCR on a rectangle of the main window (default: all of it), doubled first: the program's
# 9-point text reads far more reliably that way. Prints tesseract's TSV rows; mode is its page
# segmentation: 11 finds scattered words (buttons, captions), 6 reads a block of lines.
vx_ocr() {
  local mode="$1" left="${2:-0}" top="${3:-0}" width="${4:-$VX_W}" height="${5:-$VX_H}"
  vx_grab "$VX_TMP/ocr.pnm" $((VX_X + left)) $((VX_Y + top)) "$width" "$height" || return 1
  pamscale 2 "$VX_TMP/ocr.pnm" | pnmtopng > "$VX_TMP/ocr.png" 2> /dev/null
  tesseract "$VX_TMP/ocr.png" - --psm "$mode" tsv 2> /dev/null
}

# The words read in a rectangle, one per line as "centre-x centre-y word" in window coordinates.
vx_words() {
  local left="${1:-0}" top="${2:-0}"
  vx_ocr 11 "$@" | awk -F'\t' -v l="$left" -v t="$top" \
    'NR > 1 && $12 != "" && $11 > 30 { printf "%d %d %s\n", l + ($7 + $9 / 2) / 2, t + ($8 + $10 / 2) / 2, $12 }'
}

# The text read in a rectangle as one line, words separated by single blanks.
vx_text() {
  vx_ocr 6 "$@" | awk -F'\t' 'NR > 1 && $12 != "" { printf "%s ", $12 }'
}

# The text read in another window of the program (a message box, a dialog).
vx_window_text() {
  vx_grab_window "$1" "$VX_TMP/window.pnm" || return 1
  pamscale 2 "$VX_TMP/window.pnm" | pnmtopng > "$VX_TMP/window.png" 2> /dev/null
  tesseract "$VX_TMP/window.png" - --psm 6 2> /dev/null | tr '\n' ' '
}

# Waits until the text read in the rectangle matches the extended regular expression.
vx_wait_text() {
  local pattern="$1" seconds="$2"; shift 2
  local deadline=$((SECONDS + seconds)) text=""
  while [ "$SECONDS" -le "$deadline" ]; do
    text=$(vx_text "$@")
    grep -Eq -- "$pattern" <<< "$text" && return 0
    kill -0 "$VX_PID" 2> /dev/null || { echo "the program has ended" >&2; return 1; }
    sleep 0.3
  done
  echo "\"$pattern\" not read within ${seconds}s; last read: $text" >&2
  return 1
}

# Waits until a word matching the regular expression is read in the rectangle, as scattered words:
# a block read can skip a button column beside a framed list.
vx_wait_word() {
  local pattern="$1" seconds="$2"; shift 2
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$deadline" ]; do
    vx_words "$@" | awk -v p="$pattern" '$3 ~ p { found = 1 } END { exit !found }' && return 0
    kill -0 "$VX_PID" 2> /dev/null || { echo "the program has ended" >&2; return 1; }
    sleep 0.3
  done
  echo "no word \"$pattern\" read within ${seconds}s" >&2
  return 1
}

# The heading above the page area: it names the current page.
VX_HEADING=(0 28 760 40)

vx_wait_heading() {
  vx_wait_text "$1" "$2" "${VX_HEADING[@]}"
}

# Clicks the centre of the first word read that matches the regular expression (optionally
# only inside a rectangle).
vx_click_word() {
  local pattern="$1"; shift
  local line
  line=$(vx_words "$@" | awk -v p="$pattern" '$3 ~ p { print; exit }')
  [ -n "$line" ] || { echo "no word \"$pattern\" on the window" >&2; return 1; }
  vx_click "${line%% *}" "$(cut -d' ' -f2 <<< "$line")"
}

# Presses the skinned close button (top right) and waits for the program to end.
vx_close() {
  vx_click $((VX_W - 20)) 12
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -le "$deadline" ] && kill -0 "$VX_PID" 2> /dev/null; do
    sleep 0.2
  done
  if kill -0 "$VX_PID" 2> /dev/null; then
    echo "the program did not close" >&2
    kill "$VX_PID"
    return 1
  fi
  wait "$VX_PID"
}
