#!/usr/bin/env bash
# The Debian package as a user gets it: CPack builds it from the build tree, dpkg -x unpacks it
# into a fresh root, and the installed vantorix-cli, started through its link in usr/bin from
# another folder, lists the catalogue and converts a clip made with the ffmpeg program. The
# package's dependencies must be those of the linked libraries (dpkg-shlibdeps), and it must
# bring the desktop entry, the metainfo and the icons.
# Exit code 77 means "skipped" (tools missing on this machine).
# Usage: package_test.sh <build folder>
set -u
build="${1:?build folder}"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps readelf appstreamcli ffmpeg ffprobe; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# CPack first builds whatever is out of date in the build folder, as "ninja install" does.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/package/vantorix_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  ls -l "$work/package"; fail "expected one package"
fi
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libavcodec59 libavformat59 libavfilter8 libqt6widgets6 libqt6dbus6 libcurl4 libasound2 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<< "$depends" || fail "no dependency on $library"
done

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x"
folder="$root/usr/lib/vantorix"
for program in vantorix vantorix-cli; do
  [ "$(readlink "$root/usr/bin/$program")" = "../lib/vantorix/$program" ] || fail "usr/bin/$program is no link to the program folder"
  [ -x "$folder/$program" ] || fail "$program missing from the program folder"
  # shellcheck disable=SC2016  # the literal $ORIGIN
  readelf -d "$folder/$program" | grep -Fq 'Library runpath: [$ORIGIN/lib]' || fail "$program: RUNPATH is not \$ORIGIN/lib"
done
for file in lame.dll editions/join.ini sounds/done.wav sounds/fail.wav sounds/res/main.bmp sounds/res3/bottom_4.bmp \
  pictures/audioicon.png pictures/fmt_mp3_sel.png pictures/icons/AMainIcon.png; do
  [ -s "$folder/$file" ] || fail "$file missing from the program folder"
done

# The desktop's menu entry, metainfo and icons in their usual places, consistent as a tree.
share="$root/usr/share"
for file in applications/com.example.vantorix.Vantorix.desktop metainfo/com.example.vantorix.Vantorix.metainfo.xml \
  icons/hicolor/scalable/apps/vantorix.svg; do
  [ -s "$share/$file" ] || fail "usr/share/$file missing"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -s "$share/icons/hicolor/${size}x$size/apps/vantorix.png" ] || fail "no ${size}x$size icon"
done
appstreamcli validate-tree --no-net "$root" > "$work/tree.log" 2>&1 || { cat "$work/tree.log"; fail "appstreamcli validate-tree"; }

mkdir "$work/elsewhere"
cd "$work/elsewhere" || fail "no folder to work in"
cli="$root/usr/bin/vantorix-cli"
"$cli" formats > formats.txt 2> formats.err || { cat formats.err; fail "vantorix-cli formats"; }
for line in Video Device Audio '  MP3 (.mp3)'; do
  grep -qxF "$line" formats.txt || { cat formats.txt; fail "formats lack \"$line\""; }
done

ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 2 -c:v mpeg4 -c:a mp2 clip.avi || fail "no test clip"
"$cli" convert --format MP3 --out converted clip.avi > convert.txt 2>&1 || { cat convert.txt; fail "vantorix-cli convert"; }
codec=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 converted/clip.mp3) || fail "converted/clip.mp3 does not probe"
[ "$codec" = mp3 ] || fail "converted/clip.mp3 holds \"$codec\""
echo "PASS: $(basename "$deb") unpacked, catalogue listed, clip.avi converted to MP3"
