#!/usr/bin/env bash
# The run command's demo: starts the market simulator in the background,
# prepares a program directory of its own, BIN_DIR/demo (the shipped scripts
# and sources, settings that point every service at the simulator, and a
# Config.xml from the sample list with a news source on the simulator, unless
# there is one already), then opens the window on it when there is a display,
# or runs the terminal ticker; both update at the start and then every minute.
# The shipped Settings.ini beside the programs asks the real services and is
# left as it is. The simulator is stopped when this script ends.
set -euo pipefail

BIN=${1:?Aufruf: demo.sh PROGRAMMVERZEICHNIS}
BIN=$(cd "$BIN" && pwd)
DEMO="$BIN/demo"
SETTINGS="$DEMO/Settings.ini"

# host:port of a [Hosts] key in Settings.ini, or the default.
host_of() { # key default
  local v=""
  [ -f "$SETTINGS" ] && v=$(sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*//p" "$SETTINGS" | tr -d '\r' | head -n 1)
  v=${v%%[[:space:]]}
  echo "${v:-$2}"
}
port_of() { # host:port default
  case "$1" in *:*) echo "${1##*:}" ;; *) echo "$2" ;; esac
}

MAIN_HOST=$(host_of YahooGerman 127.0.0.1:8580)
case "$MAIN_HOST" in 127.0.0.1:*) ;; *) MAIN_HOST=127.0.0.1:8580 ;; esac
INFORMER_HOST=$(host_of Search 127.0.0.1:9004)
case "$INFORMER_HOST" in 127.0.0.1:*) ;; *) INFORMER_HOST=127.0.0.1:9004 ;; esac
PORT=$(port_of "$MAIN_HOST" 8580)
INFORMER_PORT=$(port_of "$INFORMER_HOST" 9004)

SIM_OUT=$(mktemp)
SIM_PID=""
stop_simulator() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$SIM_OUT"
}
trap stop_simulator EXIT

if [ ! -x "$BIN/tickora-market" ]; then
  echo "demo: $BIN/tickora-market fehlt; bitte zuerst das Projekt bauen." >&2
  exit 1
fi
# DEMO_FAIL_SOURCE=yahoo_chart=429 shows the second source at work: the
# simulator fails that source on purpose, and the demo's settings ask the
# sources of a file, yahoo_chart first and stooq after it, for every kind.
FAIL_ARGS=()
[ -n "${DEMO_FAIL_SOURCE:-}" ] && FAIL_ARGS=(--fail-source "$DEMO_FAIL_SOURCE")
"$BIN/tickora-market" --port "$PORT" --informer-port "$INFORMER_PORT" "${FAIL_ARGS[@]}" >"$SIM_OUT" &
SIM_PID=$!
for _ in $(seq 1 50); do
  grep -q '^ports ' "$SIM_OUT" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.1
done
if grep -q '^ports ' "$SIM_OUT"; then
  echo "Marktsimulator: http://127.0.0.1:$PORT/ (Informer-Port $INFORMER_PORT)"
else
  SIM_PID=""
  echo "demo: Der Marktsimulator konnte die Ports $PORT und $INFORMER_PORT nicht belegen;" \
    "es geht weiter mit dem, was dort antwortet." >&2
fi

# The demo's program directory: the shipped scripts, sample list and sources
# (fresh from the build each time), and settings that point every service
# and source at the simulator.
mkdir -p "$DEMO/sources"
for f in "$BIN"/*.tsd "$BIN"/*.tkl; do [ -f "$f" ] && cp -f "$f" "$DEMO/"; done
for f in "$BIN"/sources/*.ini; do [ -f "$f" ] && cp -f "$f" "$DEMO/sources/"; done
{
  printf '; The demo'"'"'s settings: every service at the local market simulator.\r\n[Hosts]\r\n'
  for key in YahooGerman Teledata YahooUs Heise ZdfMsnbc WallstreetOnline; do
    printf '%s=127.0.0.1:%s\r\n' "$key" "$PORT"
  done
  for key in Search Comdirect; do
    printf '%s=127.0.0.1:%s\r\n' "$key" "$INFORMER_PORT"
  done
  for key in yahoo_chart stooq yahoo_search yahoo_news ecb; do
    printf '%s=http://127.0.0.1:%s\r\n' "$key" "$PORT"
  done
  printf '\r\n[Net]\r\nConnectTimeoutSeconds=15\r\nStallTimeoutSeconds=30\r\nRequestTimeoutSeconds=60\r\n'
  printf '\r\n[Search]\r\nSource=yahoo_search\r\n'
  printf '\r\n[Services]\r\nNews=yahoo_news\r\n'
  if [ -n "${DEMO_FAIL_SOURCE:-}" ]; then
    for key in GermanWkn German Us Other; do printf '%s=yahoo_chart,stooq\r\n' "$key"; done
  fi
} >"$SETTINGS"

# A demo watch list, unless the demo's directory has one already.
if [ ! -f "$DEMO/Config.xml" ]; then
  HEISE_HOST=127.0.0.1:$PORT
  xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }
  STOCKS=""
  if [ -f "$DEMO/Beispiel.tkl" ]; then
    # The sample list: a header line "<TKL V1.4>", then "name<KEY>" per line;
    # the key -CAT- makes the name a heading. Bytes pass through unchanged
    # (both files are in the program's 8-bit code page).
    STOCKS=$(LC_ALL=C awk '
      function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
      function trim(s) { sub(/^[ \t\r\n]+/, "", s); sub(/[ \t\r\n]+$/, "", s); return s }
      # A depot in two currencies: a German share in euros, a US one in dollars.
      BEGIN { held["SAP.ETR"] = "qty=\"10\" buy=\"150\""; held["AAPL.NAS"] = "qty=\"10\" buy=\"50\"" }
      { line = $0; sub(/\r$/, "", line) }
      NR == 1 { if (substr(line, 1, 10) != "<TKL V1.4>") exit; line = substr(line, 11) }
      {
        while (match(line, /<[^>]*>/)) {
          lead = trim(substr(line, 1, RSTART - 1)); key = trim(substr(line, RSTART + 1, RLENGTH - 2))
          line = substr(line, RSTART + RLENGTH)
          if (key == "-CAT-") printf "<Category>%s</Category>", esc(lead)
          else if (key in held) printf "<Stock %s>%s</Stock>", held[key], esc(key)
          else if (key != "") printf "<Stock>%s</Stock>", esc(key)
        }
      }' "$DEMO/Beispiel.tkl")
  fi
  if [ -z "$STOCKS" ]; then
    STOCKS="<Category>Deutschland</Category><Stock qty=\"20\" buy=\"40\">111111.ETR</Stock><Stock>222222.FSE</Stock>"
    STOCKS+="<Stock>MUBA.ETR</Stock><Category>USA</Category><Stock qty=\"15\" buy=\"25\">BLWS.NAS</Stock><Stock>NSSC.NYS</Stock>"
  fi
  NEWS_URL=$(printf 'http://%s/pda/newsticker/' "$HEISE_HOST" | xml_escape)
  printf '<TickoraConfig><Stocks>%s</Stocks><General><NewsName>Heise News</NewsName><NewsURL>%s</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>\r\n' \
    "$STOCKS" "$NEWS_URL" >"$DEMO/Config.xml"
  echo "Kursliste für die Vorführung nach $DEMO/Config.xml geschrieben."
fi

# The demo's own user settings, so that a new user sees figures, and sees them
# move, without pressing anything: "Beim Start aktualisieren" on and a refresh
# every minute. They live beside the demo, not in the user's own settings.
DEMO_CONFIG="$BIN/demo-settings"
if [ ! -f "$DEMO_CONFIG/tickora/tickora.ini" ]; then
  mkdir -p "$DEMO_CONFIG/tickora"
  printf '[Refresh]\nMinutes=1\nAtStart=true\n' >"$DEMO_CONFIG/tickora/tickora.ini"
fi

cd "$DEMO"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$BIN/tickora" ]; then
  XDG_CONFIG_HOME="$DEMO_CONFIG" "$BIN/tickora" --dir "$DEMO"
  exit $?
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Es gibt keinen Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt), darum läuft statt des Fensters der Ticker im Terminal."
else
  echo "Das Fensterprogramm ist nicht gebaut ($BIN/tickora fehlt), darum läuft der Ticker im Terminal."
fi
if [ ! -x "$BIN/tickora-update" ]; then
  echo "demo: $BIN/tickora-update fehlt; bitte zuerst das Projekt bauen." >&2
  exit 1
fi
echo "Er aktualisiert jede Minute; Strg+C beendet ihn."
rc=0
"$BIN/tickora-update" --dir "$DEMO" --news --watch 60 || rc=$?
exit $rc
