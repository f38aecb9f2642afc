#!/usr/bin/env bash
# A made DOS program in DOSBox, headless (run_dosbox.sh): it starts, writes
# its document over an older file with W (leaving no other file behind),
# saves a changed colour into itself with S, and ends with return code 0 on
# Esc. The keys are put into the BIOS keyboard buffer by a small program
# that runs first.
set -euo pipefail
selfdoc=$1
dosbox=${2:-dosbox}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"

for n in $(seq 1 40); do printf 'Line %d of the smoke test\n' "$n"; done > "$work/doc.txt"
"$selfdoc" make --dos "$work/doc.txt" -o "$work/c/DOC.COM"
cp "$work/c/DOC.COM" "$work/made.com"
printf 'An older file\r\n' > "$work/c/OUT.TXT"
"$selfdoc" text --raw "$work/made.com" > "$work/document"

# KEYS.COM: INT 16h AH=05h for each key (CH scan code, CL character), then
# INT 21h AH=4Ch. W, "out.txt", Enter; C, ArUp, Esc; S; Esc.
keys=(1177 186f 1675 1474 342e 1474 2d78 1474 1c0d 2e63 4800 011b 1f73 011b)
{
  for key in "${keys[@]}"; do printf '\xb4\x05\xb9\x'"${key:2:2}"'\x'"${key:0:2}"'\xcd\x16'; done
  printf '\xb8\x00\x4c\xcd\x21'
} > "$work/c/KEYS.COM"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$work/c"
c:
KEYS.COM
DOC.COM
if errorlevel 1 goto failed
echo ok> RC.TXT
:failed
exit
CONF

"$(dirname "$0")/run_dosbox.sh" "$dosbox" "$work"
if [ ! -f "$work/c/RC.TXT" ]; then
  echo "the program did not end with return code 0" >&2
  exit 1
fi
if ! cmp -s "$work/c/OUT.TXT" "$work/document"; then
  echo "W did not write the document over OUT.TXT" >&2
  exit 1
fi
files=$(cd "$work/c" && echo *)
if [ "$files" != "DOC.COM KEYS.COM OUT.TXT RC.TXT" ]; then
  echo "W left other files behind: $files" >&2
  exit 1
fi
# One byte changed: the colour at offset 3, from 30h to 31h.
differences=$(cmp -l "$work/made.com" "$work/c/DOC.COM" || true)
if [ "$(echo $differences)" != "4 60 61" ]; then
  echo "S did not change exactly the colour byte of DOC.COM:" >&2
  echo "$differences" >&2
  exit 1
fi
