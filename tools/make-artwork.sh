#!/usr/bin/env bash
# Draws every picture of the program (window backgrounds, button faces, the icon)
# into resources/pictures, or into the folder given as the first argument.
# Nothing is random or dated, so a second run writes the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/resources/pictures}" && cd "${1:-$root/resources/pictures}" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc

command -v convert >/dev/null || { echo "make-artwork: ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }
[ -f "$font" ] || { echo "make-artwork: $font is missing (package fonts-wqy-zenhei)" >&2; exit 1; }

# One thread: the same pixels whatever the machine's core count.
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Baseline, three components, no metadata: the frame's JPEG decoder takes only this.
jpeg() { # source.png target-name [quality]
  convert "$1" -strip -colorspace sRGB -type TrueColor -depth 8 -sampling-factor 1x1 \
    -interlace none -define jpeg:optimize-coding=true -quality "${3:-92}" "$out/$2"
}

# Ridge line of a mountain range as a polygon closed along the bottom edge.
# peaks: "centre:height:half-width,...", waves: "amplitude:period:phase,...".
ridge() { # width height base peaks waves sharpness
  awk -v x0=-8 -v x1=$(( $1 + 8 )) -v h="$2" -v base="$3" -v peaks="$4" -v waves="$5" -v s="$6" '
    BEGIN {
      n = split(peaks, P, ","); m = split(waves, V, ","); pi = 3.14159265358979
      for (x = x0; x <= x1; x += 4) {
        y = base
        for (i = 1; i <= n; i++) { split(P[i], p, ":"); d = (x - p[1]) / p[3]; if (d < 0) d = -d; y -= p[2] * exp(-(d ^ s)) }
        for (i = 1; i <= m; i++) { split(V[i], v, ":"); y -= v[1] * sin(2 * pi * x / v[2] + v[3]) }
        printf "%d,%.1f ", x, y
      }
      printf "%d,%d %d,%d\n", x1, h + 8, x0, h + 8
    }'
}

# A mountain layer: ink at the ridge that thins into mist further down.
mountains() { # out width height colour blur fade-top fade-bottom percent-left base peaks waves sharpness
  local o=$1 w=$2 h=$3 colour=$4 blur=$5 top=$6 bottom=$7 left=$8
  convert -size "${w}x$h" xc:black -fill white -draw "polygon $(ridge "$w" "$h" "$9" "${10}" "${11}" "${12}")" \
    -blur "0x$blur" \
    \( -size "${w}x$top" xc:white -size "${w}x$(( bottom - top ))" gradient:"white-gray$left" \
       -size "${w}x$(( h - bottom ))" xc:"gray$left" -append \) -compose Multiply -composite mask.png
  convert -size "${w}x$h" "xc:$colour" \( mask.png -alpha off \) -compose CopyOpacity -composite "$o"
}

# Faint paper grain, applied with soft light so it only nudges the tones.
grain() { # out width height seed
  convert -size "$2x$3" xc:gray50 -seed "$4" +noise Gaussian -blur 0x1.2 -colorspace gray +level 47%,53% "$1"
}

# ---------------------------------------------------------------- main window
# Stretched over about 573 x 446: the left column (labels, edit boxes, author)
# stays a light, even sky; the landscape keeps to the right and the bottom.
W=1024 H=768
convert -size ${W}x$H xc: -sparse-color Bilinear '0,0 #edf0ee 1023,0 #d8e4eb 0,767 #f8f4ea 1023,767 #e9eeee' sky.png
convert -size ${W}x$H xc:none -fill '#fbe6cc' -draw "circle 800,200 800,124" -blur 0x30 glow.png
convert -size ${W}x$H xc:none -fill '#fcf2e2' -draw "circle 800,200 800,140" -blur 0x1.5 moon.png
mountains far.png $W $H '#b4c4cf' 1.5 320 650 5 640 \
  '770:310:120,905:240:90,640:110:90,1010:170:70' '6:97:1,4:41:2,2:17:0.5,1.2:7:1' 1.25
mountains mid.png $W $H '#86a0ae' 1.2 470 715 8 720 \
  '900:240:110,1040:170:80,740:70:80' '5:83:2,3:37:1,2:13:0.3,1:6:2' 1.15
mountains near.png $W $H '#6f8a8c' 1 680 780 40 790 \
  '1000:110:160,760:20:80' '3:61:1,1.5:23:0.2' 1.5
convert -size ${W}x$H xc:none -fill '#dfe7e8' -draw "rectangle -4,706 1028,772" -blur 0x2 \
  -stroke '#c4d1d5' -strokewidth 2 -fill none \
  -draw "line 620,724 760,724 line 520,740 600,740 line 700,748 900,748 line 300,756 420,756 line 880,733 990,733 line 120,744 230,744" \
  water.png
convert -size ${W}x$H xc:none -fill '#5f6f78' -stroke none \
  -draw "path 'M 420,724 Q 452,734 486,722 L 480,729 Q 452,737 426,729 Z'" \
  -draw "path 'M 458,722 L 462,700 L 470,722 Z'" \
  -stroke '#6a7882' -strokewidth 1.8 -fill none \
  -draw "path 'M 598,302 Q 606,296 613,301 Q 619,295 628,299'" \
  -draw "path 'M 640,280 Q 646,275 651,280 Q 656,275 663,278'" \
  -draw "path 'M 624,324 Q 629,320 634,324 Q 638,320 644,322'" \
  -blur 0x0.5 marks.png
grain grain.png $W $H 11
convert sky.png glow.png -composite moon.png -composite far.png -composite mid.png -composite \
  water.png -composite near.png -composite marks.png -composite \
  grain.png -compose SoftLight -composite main.png
jpeg main.png main-background.jpg 90

# ---------------------------------------------------------------- item window
# Tiled from the top left: everything that could cross an edge is drawn again
# one tile away, and blurs wrap around, so the tile repeats without a seam.
W=511 H=469
wrap() { # x y -> the offsets at which a motif near the edge must be repeated
  local x=$1 y=$2 dx dy
  for dx in 0 -$W $W; do for dy in 0 -$H $H; do echo "$(( x + dx )) $(( y + dy ))"; done; done
}
convert -size ${W}x$H xc:gray50 -seed 7 +noise Random -virtual-pixel tile -blur 0x24 -colorspace gray \
  -auto-level -level 20%,80% clouds.png
convert -size ${W}x$H xc:'#f4f0e6' \( -size ${W}x$H xc:'#e2e9ee' \) clouds.png -compose Over -composite silk.png
# Auspicious clouds: two curls under one lobe, trailing a tail; some mirrored.
cloud() { # x y mirror(1|-1) -> draw options
  awk -v x="$1" -v y="$2" -v m="$3" '
    function px(u) { return x + m * u }
    function spiral(cx, cy, R, T, d, a0,   t, th, s) {
      s = ""
      for (t = 0.08; t <= 1.0001; t += 0.02) {
        th = a0 + d * 2 * pi * T * t
        s = s sprintf("%.1f,%.1f ", px(cx + R * t * cos(th)), y + cy + R * t * sin(th))
      }
      eu = cx + R * cos(a0 + d * 2 * pi * T); ev = cy + R * sin(a0 + d * 2 * pi * T)
      return s
    }
    BEGIN {
      pi = 3.14159265358979
      printf "-draw \"polyline %s\" ", spiral(0, 0, 12, 1.25, 1, 0); au = eu; av = ev
      printf "-draw \"polyline %s\" ", spiral(26, -3, 8, 1.25, -1, pi)
      printf "-draw \"path %cM %.1f,%.1f Q %.1f,%.1f %.1f,%.1f Q %.1f,%.1f %.1f,%.1f%c\" ", 39, \
        px(-12), y, px(-10), y - 19, px(10), y - 15, px(26), y - 20, px(34), y - 5, 39
      printf "-draw \"path %cM %.1f,%.1f Q %.1f,%.1f %.1f,%.1f%c\" ", 39, px(au), y + av, px(13), y + 16, px(eu), y + ev, 39
      printf "-draw \"path %cM %.1f,%.1f Q %.1f,%.1f %.1f,%.1f%c\" ", 39, px(eu), y + ev, px(44), y + 12, px(62), y + 4, 39
    }'
}
cloud_draw=""
for spot in "40 60 1" "250 34 -1" "170 215 1" "478 440 -1" "60 380 -1" "300 430 1" "200 120 -1" "340 90 1"; do
  read -r cx cy mirror <<<"$spot"
  while read -r x y; do cloud_draw+=" $(cloud "$x" "$y" "$mirror")"; done < <(wrap "$cx" "$cy")
done
eval convert -size ${W}x$H xc:none -fill none -stroke "'#bfcbd1'" -strokewidth 1.6 "$cloud_draw" cloud.png
# A round fan with a small landscape, in the free space right of the list.
convert -size ${W}x$H xc:none -stroke '#b9ae92' -strokewidth 3 -draw "line 412,292 412,330" \
  -stroke none -fill '#c9a45c' -draw "circle 412,334 412,330" -draw "polygon 409,336 415,336 417,352 407,352" \
  -fill '#efebe0' -stroke '#c2b89c' -strokewidth 2 -draw "circle 412,212 412,128" \
  -fill none -stroke '#d8d0bb' -strokewidth 1 -draw "circle 412,212 412,134" fan.png
convert -size ${W}x$H xc:black -fill white -draw "circle 412,212 412,131" fanmask.png
mountains fanfar.png $W $H '#b7c6cd' 1 190 290 40 268 \
  '372:62:34,430:78:30,478:44:30' '2:23:1,1:9:0.5' 1.2
mountains fannear.png $W $H '#8aa2ad' 1 230 300 50 292 \
  '340:40:40,402:22:30,460:36:36' '1.5:31:2,1:11:0.2' 1.3
convert -size ${W}x$H xc:none -fill '#f6e2bf' -draw "circle 448,168 448,154" -blur 0x0.8 \
  fanfar.png -composite fannear.png -composite \
  -stroke '#8493a0' -strokewidth 1.2 -fill none \
  -draw "path 'M 372,178 Q 376,174 380,178 Q 384,174 389,177'" \
  -draw "path 'M 392,166 Q 395,163 398,166 Q 401,163 405,165'" \
  \( -clone 0 -alpha extract fanmask.png -compose Multiply -composite \) \
  -alpha off -compose CopyOpacity -composite fanscene.png
grain grain.png $W $H 12
convert silk.png cloud.png -composite fan.png -composite fanscene.png -composite grain.png -compose SoftLight -composite item.png
jpeg item.png item-background.jpg 90

# ---------------------------------------------------------------- help window
# Stretched over about 749 x 482, so drawn 1.37 wide and 1.59 tall per client
# pixel: the text area stays plain paper, ornaments keep to the frame and the bottom.
W=1024 H=768
convert -size ${W}x$H xc: -sparse-color Bilinear '0,0 #f6f1e5 1023,0 #f3efe6 0,767 #f1ebdd 1023,767 #f4eee2' paper.png
convert -size ${W}x$H xc:none -fill none -stroke '#8c7a58' -strokewidth 3 -draw "rectangle 16,18 1007,749" \
  -stroke '#b5a683' -strokewidth 2 -draw "rectangle 28,32 995,735" frame.png
# Fret corners.
fret=""
for corner in "36 40 1 1" "987 40 -1 1" "36 727 1 -1" "987 727 -1 -1"; do
  read -r x y sx sy <<<"$corner"
  fret+=" -draw \"translate $x,$y scale $sx,$sy polyline 0,30 0,0 30,0 30,16 14,16 14,8\""
done
eval convert -size ${W}x$H xc:none -fill none -stroke "'#a8936a'" -strokewidth 3 "$fret" fret.png
mountains hillsl.png $W $H '#a8bac4' 1.2 620 735 30 735 \
  '90:90:110,240:60:90,380:25:70' '3:53:1,2:19:0.4' 1.25
mountains hillsr.png $W $H '#a8bac4' 1.2 620 735 30 735 \
  '940:100:110,800:55:90,660:20:60' '3:59:2,2:23:1.2' 1.25
# Kept inside the inner frame line.
convert -size ${W}x$H xc:black -fill white -draw "rectangle 30,34 993,733" -blur 0x2 inner.png
convert hillsl.png hillsr.png -composite \
  \( -clone 0 -alpha extract inner.png -compose Multiply -composite \) \
  -alpha off -compose CopyOpacity -composite hills.png
grain grain.png $W $H 13
convert paper.png hills.png -composite frame.png -composite fret.png -composite \
  grain.png -compose SoftLight -composite help.png
jpeg help.png help-background.jpg 90

# ---------------------------------------------------------------- buttons
# Indigo plaques with a gold rim; hover lightens the plaque, brightens the rim
# and the text and adds a glow inside the rim. Picture buttons have no transparent
# colour, so each plaque fills its whole face: nothing of the window background is
# drawn into it, and the window may be of any client size around it.
plaque() { # out width height state
  local o=$1 w=$2 h=$3 state=$4 top bottom rim glow
  if [ "$state" = hover ]; then top='#4b83ab' bottom='#285879' rim='#f5d789' glow=0.9
  else top='#36597c' bottom='#1c3451' rim='#c3a058' glow=0.35; fi
  convert -size "${w}x$h" gradient:"$top-$bottom" \
    \( -size "${w}x$h" xc:none -fill none -stroke "$rim" -strokewidth 3 -draw "rectangle 1,1 $(( w - 2 )),$(( h - 2 ))" \
       -channel A -evaluate multiply "$glow" +channel -blur 0x2 \) -compose Over -composite \
    -fill none -stroke "$rim" -strokewidth 1.5 -draw "rectangle 0.5,0.5 $(( w - 1 )).5,$(( h - 1 )).5" \
    -stroke '#ffffff40' -strokewidth 1 -draw "rectangle 2.5,2.5 $(( w - 3 )).5,$(( h - 3 )).5" \
    "$o"
}

label() { # image state size text x-offset y-offset
  local colour shadow
  if [ "$2" = hover ]; then colour='#fff7dc'; shadow='#0b2033'; else colour='#efe3c6'; shadow='#0a1826'; fi
  convert "$1" -font "$font" -pointsize "$3" -gravity center \
    \( +clone -alpha transparent -fill "$shadow" -annotate "+$5+$(( $6 + 1 ))" "$4" -blur 0x1 \) -compose Over -composite \
    -fill "$colour" -stroke "$colour" -strokewidth 0.5 -annotate "+$5+$6" "$4" "$1"
}

button() { # name width height text size y-offset
  local name=$1 w=$2 h=$3 text=$4 size=$5 dy=$6 state
  for state in normal hover; do
    plaque face.png "$w" "$h" "$state"
    label face.png "$state" "$size" "$text" 0 "$dy"
    jpeg face.png "$name-$state.jpg" 95
  done
}

button help 72 40 '帮助' 18 0
button save 72 40 '保存' 18 0
button open 72 40 '打开' 18 0
button back 72 40 '返回' 18 0
button add-items 96 64 '加入物品' 18 0
button backups 72 40 '备份' 18 0
button restore 72 40 '恢复' 18 0

# The item window button is square: a small chest above its caption.
for state in normal hover; do
  plaque face.png 80 80 "$state"
  if [ "$state" = hover ]; then gold='#ffe29a' dark='#2d5f83'; else gold='#d8b76c' dark='#223f5f'; fi
  convert face.png -stroke "$gold" -strokewidth 2 -fill "$dark" \
    -draw "roundrectangle 25,24 55,40 2,2" -draw "path 'M 25,23 Q 25,11 40,11 Q 55,11 55,23 Z'" \
    -fill "$gold" -stroke none -draw "rectangle 37,21 43,29" \
    face.png
  label face.png "$state" 18 '物品' 0 19
  jpeg face.png "items-$state.jpg" 95
done

# ---------------------------------------------------------------- help window's super button
# Its pictures are drawn through a mask keyed on the top-left pixel. The key is
# pure magenta, and the plaque covers whole 8 x 8 JPEG blocks (4:4:4, so no
# block mixes key and plaque), so every margin pixel decodes to one exact colour
# and no plaque pixel comes near it.
for state in out in; do
  if [ "$state" = in ]; then top='#4b83ab' bottom='#285879' rim='#f5d789' text='#fff7dc'
  else top='#36597c' bottom='#1c3451' rim='#c3a058' text='#efe3c6'; fi
  convert -size 80x32 gradient:"$top-$bottom" \
    -fill none -stroke "$rim" -strokewidth 2 -draw "rectangle 1,1 78,30" \
    -stroke '#ffffff40' -strokewidth 1 -draw "rectangle 3.5,3.5 75.5,27.5" \
    -stroke none -fill "$rim" -draw "polygon 14,16 21,10 21,22" \
    -font "$font" -pointsize 18 -gravity center -fill "$text" -stroke "$text" -strokewidth 0.5 -annotate +6+0 '返回' \
    plate.png
  convert -size 96x46 xc:'#ff00ff' plate.png -geometry +8+8 -compose Over -composite face.png
  jpeg face.png "help-back-$state.jpg" 95
done

# ---------------------------------------------------------------- icon
# One 256 x 256 entry holding PNG data: the title's first character on a full
# moon over mountains, on an indigo tile with a gold rim.
S=256
convert -size ${S}x$S gradient:'#2b4d72-#122539' bg.png
convert -size ${S}x$S xc:none -fill '#f3d9a0' -draw "circle 128,104 128,24" -blur 0x10 \
  -fill '#fbeed4' -draw "circle 128,104 128,32" \
  -font "$font" -pointsize 104 -gravity center -fill '#1d3a5a' -stroke '#1d3a5a' -strokewidth 2 -annotate +0-26 '霁' \
  moonlit.png
mountains ihills1.png $S $S '#5f88a6' 1 150 230 60 222 '40:70:40,220:60:36' '2:31:1' 1.2
mountains ihills2.png $S $S '#9cc0cf' 0.8 170 256 70 236 '200:70:40,40:40:40' '2:23:0.3' 1.25
convert bg.png moonlit.png -composite ihills1.png -composite ihills2.png -composite tile.png
convert -size ${S}x$S xc:black -fill white -draw "roundrectangle 6,6 249,249 44,44" iconmask.png
convert tile.png iconmask.png -alpha off -compose CopyOpacity -composite \
  -fill none -stroke '#d9b56a' -strokewidth 6 -draw "roundrectangle 9,9 246,246 41,41" \
  -define png:color-type=6 -define png:bit-depth=8 -define png:exclude-chunks=date,time -strip \
  "PNG32:$out/icon.png"
# The icon file: 6-byte header, one 16-byte directory entry, then the PNG.
le32() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 24) & 255 )))"; }
png_size=$(stat -c %s "$out/icon.png")
{
  printf '\x00\x00\x01\x00\x01\x00'
  printf '\x00\x00\x00\x00\x01\x00\x20\x00'
  le32 "$png_size"
  le32 22
  cat "$out/icon.png"
} >"$out/icon.ico"

echo "make-artwork: pictures written to $out"
