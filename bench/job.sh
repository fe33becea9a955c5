#!/bin/sh
# The program's job done with grep, sed and cp, each copy flushed to disk as
# kvcmd flushes its copies; run in the game's folder.
set -eu
cr=$(printf '\r')
section="/^\[Engine\.GameEngine\]$cr\$/I,/^$cr\$/"
required="ServerPackages=StoneSpiralEditions"
copy() { cp "$1" "$2" && sync "$2"; }

[ -s kvb_rune.bak ] || copy rune.ini kvb_rune.bak
if sed -n "${section}p" rune.ini | grep -qix "$required$cr"; then
  echo "Rune.ini file already had the required line, no changes were made"
else
  sed "$section s/^$cr\$/$required$cr\n$cr/" rune.ini > kvo_rune.ini
  copy rune.ini kvb_rune.ini
  copy kvo_rune.ini rune.ini
  rm kvo_rune.ini
  echo "Success! Rune.ini file was updated correctly"
fi
