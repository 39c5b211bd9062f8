#!/usr/bin/env bash
# Writes the media probe's seeds into a folder: a tiny file of every container the input list
# takes that FFmpeg can write, each preceded by the byte that makes the fuzz target name it with
# a fitting extension. Usage: make_media_seeds.sh FOLDER
set -euo pipefail
out="$1"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

video=(-f lavfi -i "testsrc2=s=32x24:r=25:d=0.2")
audio=(-f lavfi -i "sine=f=440:r=11025:d=0.2")

# seed NAME EXTENSION_INDEX OUTPUT-OPTIONS...: EXTENSION_INDEX is the target's index of the
# extension (FuzzMediaProbe.cpp: .avi .mp4 .mkv .flv .mpg .ts .ogg .webm .mov .wmv .mp3 .wav .flac
# .aac .m4a .dat).
seed() {
  local name="$1" index="$2"
  shift 2
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$work/$name"
  { printf "\\x$(printf %02x "$index")"; cat "$work/$name"; } > "$out/$name"
}

seed clip.avi 0 "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a mp2 -b:a 32k
seed clip.mp4 1 "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a aac -b:a 16k
seed clip.3gp 1 -f lavfi -i "testsrc2=s=128x96:r=25:d=0.2" "${audio[@]}" -c:v h263 -c:a aac -b:a 16k -ar 8000
seed clip.mkv 2 "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a libvorbis
seed clip.mka 2 "${audio[@]}" -c:a flac
seed clip.flv 3 "${video[@]}" "${audio[@]}" -c:v flv -c:a adpcm_swf
seed clip.swf 3 "${video[@]}" "${audio[@]}" -c:v flv -c:a libmp3lame -b:a 32k
seed clip.mpg 4 "${video[@]}" "${audio[@]}" -c:v mpeg1video -c:a mp2 -b:a 32k -ar 32000
seed clip.ts 5 "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -b:a 32k -ar 32000
seed clip.ogv 6 "${video[@]}" "${audio[@]}" -c:v libtheora -c:a libvorbis
seed clip.opus 6 "${audio[@]}" -c:a libopus -b:a 16k -ar 48000
seed clip.webm 7 "${video[@]}" "${audio[@]}" -c:v libvpx -c:a libopus -b:a 16k -ar 48000
seed clip.mov 8 "${video[@]}" "${audio[@]}" -c:v mjpeg -q:v 31 -c:a pcm_s16be
seed clip.wmv 9 "${video[@]}" "${audio[@]}" -c:v wmv2 -c:a wmav2 -b:a 32k
seed clip.rm 9 -f lavfi -i "testsrc2=s=32x32:r=25:d=0.2" "${audio[@]}" -c:v rv10 -c:a ac3 -b:a 32k -ar 32000
seed clip.mp3 10 "${audio[@]}" -c:a libmp3lame -b:a 32k
seed clip.mp2 10 "${audio[@]}" -c:a mp2 -b:a 32k -ar 32000
seed clip.wav 11 "${audio[@]}" -c:a pcm_s16le -t 0.1
seed clip.aiff 11 "${audio[@]}" -c:a pcm_s16be -t 0.1
seed clip.flac 12 "${audio[@]}" -c:a flac
seed clip.wv 12 "${audio[@]}" -c:a wavpack
seed clip.tta 12 "${audio[@]}" -c:a tta
seed clip.aac 13 "${audio[@]}" -c:a aac -b:a 16k
seed clip.ac3 13 "${audio[@]}" -c:a ac3 -b:a 32k -ar 32000
seed clip.m4a 14 "${audio[@]}" -c:a aac -b:a 16k
seed clip.dat 15 "${video[@]}" "${audio[@]}" -c:v mpeg1video -c:a mp2 -b:a 32k -ar 32000 -f vob
