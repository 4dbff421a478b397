#!/usr/bin/env bash
# Runs every benchmark of the project and prints one table.
#
#   bench/run.sh [FILTER]
#
# Configures and builds a Release tree (build-bench in the source tree, or
# $BENCH_BUILD_DIR) with the benchmarks, the market simulator and the desktop
# program's library, runs each bench/*_bench executable one after another
# (they measure wall time, so never two at once) and prints, per figure: its
# name, what it measures, the figure, and the ratio it is judged by with the
# goal. FILTER (a regular expression) limits the executables run, such as
# "pagescript|config". The raw results are kept as JSON in
# $BENCH_BUILD_DIR/bench-results/<executable>.json, with each executable's own
# console output beside it (.log).
#
# Environment:
#   BENCH_BUILD_DIR   build directory (default: build-bench in the source tree)
#   BENCH_BUILD_JOBS  compile jobs (default 6)
#   BENCH_MIN_TIME    Google Benchmark's --benchmark_min_time in seconds (default 0.2)
#   BENCH_REPETITIONS how often each benchmark is repeated; the table shows the
#                     median of the repetitions (default 5; 1 for a quick look).
#                     Single runs of the short benchmarks vary by a third and
#                     more from run to run on a shared machine: the median does
#                     not. The benchmarks of the rows listed in "steady" below
#                     run at least five times even so.
# Needs curl (the floor the update benchmarks are judged against).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
jobs=${BENCH_BUILD_JOBS:-6}
minTime=${BENCH_MIN_TIME:-0.2}
repetitions=${BENCH_REPETITIONS:-5}
filter=${1:-.}
out=$build/bench-results
mkdir -p "$build"

# Configure and build under the build directory's lock, so that two runs
# never build the same tree at once.
(
    flock 9
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTICKORA_BENCH=ON -DTICKORA_UI=ON \
        >"$build/bench-configure.log" 2>&1 || {
        cat "$build/bench-configure.log" >&2
        exit 1
    }
    mapfile -t benches < <(cd "$root/bench" && ls ./*_bench.cpp | sed 's|^\./||; s/\.cpp$//')
    cmake --build "$build" -j "$jobs" --target tickora_data tickora-market tsdrun tickora-update handextract "${benches[@]}" \
        >"$build/bench-build.log" 2>&1 || {
        tail -40 "$build/bench-build.log" >&2
        exit 1
    }
) 9>"$build/.bench.lock"

# Benchmarks whose row judges the ratio of two short or noisy figures (a few
# milliseconds of difference on a shared machine): one run of them misses or
# meets a goal by chance, so they run at least five times, and their medians
# are judged, whatever BENCH_REPETITIONS says. Executable|benchmark filter.
steady=(
    "ui_window_bench|^BM_WindowFirstFrame(/|$)"
    "history_bench|^(BM_QuoteRunHandOff/10000|BM_StoreRun/10000)(/|$)"
)
minSteady=5

rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
start=$(date +%s)
for exe in "$build"/bin/*_bench; do
    name=$(basename "$exe")
    [[ $name =~ $filter ]] || continue
    echo "bench: $name" >&2
    (cd "$out" && "$exe" --benchmark_min_time="$minTime" --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true --benchmark_out="$out/$name.json" \
        --benchmark_out_format=json >"$out/$name.log" 2>&1) || echo "bench: $name exited with $?" >&2
    ((repetitions < minSteady)) || continue
    for entry in "${steady[@]}"; do
        [[ ${entry%%|*} == "$name" ]] || continue
        # Read after $name.json (the table takes the last value of a figure).
        echo "bench: $name ${entry#*|} x $minSteady" >&2
        (cd "$out" && "$exe" --benchmark_min_time="$minTime" --benchmark_repetitions="$minSteady" \
            --benchmark_filter="${entry#*|}" --benchmark_report_aggregates_only=true \
            --benchmark_out="$out/$name.steady.json" --benchmark_out_format=json >"$out/$name.steady.log" 2>&1) ||
            echo "bench: $name (steady rows) exited with $?" >&2
        if grep -q "Failed to match any benchmarks" "$out/$name.steady.log"; then
            echo "bench: $name has no benchmark ${entry#*|}" >&2
        fi
    done
done
echo "bench: all ran in $(($(date +%s) - start)) s" >&2

# The table: name | what it measures | the benchmark whose figure is shown and
# how (ms: its time; ips:WORD: its time and items per second; ctr@KEY@UNIT: a
# counter) | the ratio: numerator / denominator (a benchmark's time, a
# counter "ctr@BENCH@KEY", or a number of milliseconds) | the goal. A goal
# "<= 1.15x NAME" is judged against that factor times the ratio of row NAME
# of the same run.
rows=$(
    cat <<'EOF'
script news 100k|page-script interpreter, news page of 100,000 headlines|BM_NewsScript/100000|ips:records|BM_NewsScript/100000|BM_NewsScript/10000|<= 11 (linear)
script news vs hand|interpreter vs hand-written C++ loop, 10,000 headlines|BM_NewsScript/10000|ms|BM_NewsScript/10000|BM_NewsHand/10000|< 5
script csv 100k|page-script interpreter, US quote file of 100,000 lines|BM_CsvScript/100000|ips:records|BM_CsvScript/100000|BM_CsvScript/10000|<= 11 (linear)
script csv vs hand|interpreter vs hand-written C++ loop, 10,000 lines|BM_CsvScript/10000|ms|BM_CsvScript/10000|BM_CsvHand/10000|< 5
removetag 100k|removetag/removecomments over 100,000 tagged headlines|BM_RemoveTags/100000|ms|BM_RemoveTags/100000|BM_RemoveTags/10000|<= 11 (one pass)
tsdrun vs lxml|tsdrun, 100,000 headlines (heise_pda.tsd), whole process: lxml's time over tsdrun's|BM_TsdrunNews100000|ms|BM_LxmlNews100000|BM_TsdrunNews100000|>= 10
tsdrun vs hand|tsdrun vs the hand-written byte extractor with the same output, whole processes|BM_TsdrunNews100000|ms|BM_TsdrunNews100000|BM_HandExtractNews100000|<= 2
ticker 100k vs lxml|tickora-update --tsv on a Config.xml of 100,000 entries vs lxml parsing it, processes|BM_TickerConfig100000|ms|BM_TickerConfig100000|BM_LxmlConfig100000|<= 1
config save+load 10k|SaveConfig + LoadConfig of 10,000 entries vs pugixml loading + saving the file|BM_SaveLoadConfig/10000|ms|BM_SaveLoadConfig/10000|BM_PugixmlLoadSave/10000|<= 4
config save+load 100k|SaveConfig + LoadConfig, 100,000 vs 10,000 entries|BM_SaveLoadConfig/100000|ms|BM_SaveLoadConfig/100000|BM_SaveLoadConfig/10000|<= 11 (linear)
config save 10k|SaveConfig of 10,000 entries|BM_SaveConfig/10000|ms|BM_SaveConfig/10000|BM_SaveConfig/1000|about 10 (linear)
config load 10k|LoadConfig of 10,000 entries vs pugixml parsing alone|BM_LoadConfig/10000|ms|BM_LoadConfig/10000|BM_PugixmlParse/10000|a small multiple
config load linear|LoadConfig 10,000 vs 1,000 entries|BM_LoadConfig/10000|ms|BM_LoadConfig/10000|BM_LoadConfig/1000|about 10 (linear)
config one by one|10,000 entries added one at a time vs LoadConfig|BM_LoadOneByOne/10000|ms|BM_LoadOneByOne/10000|BM_LoadConfig/10000|(why the load goes in one pass)
storequote 10k|StoreQuote of 10,000 records into 10,000 entries, 10,000 vs 1,000 (bound by the cache: judged against the floor below)|BM_StoreQuote/10000|ips:records|BM_StoreQuote/10000|BM_StoreQuote/1000|<= 1.15x storequote floor 10k
storequote floor 10k|the least a store of one record per call does (bench/floor/storefloor.h), 10,000 vs 1,000|BM_StoreQuoteFloor/10000|ips:records|BM_StoreQuoteFloor/10000|BM_StoreQuoteFloor/1000|(what the storequote row can reach here)
storequotes 10k|StoreQuotes (how a quote run stores a page): a page of 10,000 records into 10,000 entries|BM_StoreQuotes/10000|ips:records|BM_StoreQuotes/10000|BM_StoreQuotes/1000|<= 11 (linear, keys in random order)
findoraddstock 10k|FindOrAddStock of 10,000 symbols|BM_FindOrAddStock/10000|ips:symbols|BM_FindOrAddStock/10000|BM_FindOrAddStock/1000|about 10 (linear)
feed rss 10k|feed reader, RSS 2.0 feed of 10,000 items|BM_ReadRss10000|ips:items|BM_ReadRss10000|1000|well under 1 s
feed atom 10k|feed reader, Atom feed of 10,000 entries|BM_ReadAtom10000|ips:items|BM_ReadAtom10000|1000|well under 1 s
feed vs lxml 10k|feed reader vs lxml (parse + title and link of every item), same 10,000-item feed: lxml over ours|BM_FeedReaderRead10000|ms|BM_LxmlFeedRead10000|BM_FeedReaderRead10000|>= 2
feed update vs lxml|news update from that feed vs Python fetching it (urllib) and reading it with lxml: lxml over ours|BM_NewsFeed10000|ms|BM_LxmlFeedUpdate10000|BM_NewsFeed10000|>= 2
feed 25 MB memory|peak memory from a 25 MB feed's bytes to its headlines, per byte of the feed|BM_Feed25MBPeakMemory|ctr@peak_per_feed_byte@x|ctr@BM_Feed25MBPeakMemory@peak_per_feed_byte|1|<= 4
feed garbage 32MiB|feed reader, 32 MiB of garbage behind <rss>|BM_Garbage32MiB|ms|BM_Garbage32MiB|1000|ends (no hang), about 1 s
news merge 20x500|20 feeds × 500 items merged newest first, each link once, stored as headlines|BM_MergedNews20x500|ms|BM_MergedNews20x500|50|<= 1 (50 ms)
update local 3000|quote update of 3,000 entries, local test server|BM_QuoteUpdate/3000|ms|BM_QuoteUpdate/3000|BM_QuoteUpdate/300|about 10 (linear)
update news local|news update of 1,000 headlines, local test server|BM_NewsUpdate|ips:headlines|BM_NewsUpdate|-|-
update market 3000|quote update, 3,000 entries (300 requests), tickora-market, vs curl on the same URLs|BM_MarketUpdate3000|ms|BM_MarketUpdate3000|BM_MarketCurl3000|close to 1 (our overhead)
update replay 3000|the same against a replay of the pages that answers at once, vs curl|BM_ReplayUpdate3000|ms|BM_ReplayUpdate3000|BM_ReplayCurl3000|close to 1 (our overhead)
news page 10k|news update, page of 10,000 headlines (heise_pda.tsd), vs curl fetching it|BM_NewsPage10000|ips:headlines|BM_NewsPage10000|BM_NewsPageCurl10000|small (reading + storing over the fetch)
news feed 10k|news update, RSS feed of 10,000 items, feed reader (no script), vs curl|BM_NewsFeed10000|ips:items|BM_NewsFeed10000|BM_NewsFeedCurl10000|small (reading + storing over the fetch)
news feed rss.tsd 10k|news update, the same feed through rss.tsd, vs curl|BM_NewsFeedRssTsd10000|ips:items|BM_NewsFeedRssTsd10000|BM_NewsFeedCurl10000|small (reading + storing over the fetch)
kurse fill 10k|fill the Kurse list with 10,000 entries and paint one screen (offscreen)|BM_FillAndPaintQuoteList/10000|ms|BM_FillAndPaintQuoteList/10000|BM_FillAndPaintQuoteList/1000|about 10 (linear)
news tab 20x500|the same merged and filled into the News tab, one screen painted (offscreen)|BM_MergedNewsTab20x500|ms|BM_MergedNewsTab20x500|50|<= 1 (50 ms)
kurse paint|paint one screen of rows, list of 10,000 vs 1,000 entries|BM_PaintOneScreen/10000|ms|BM_PaintOneScreen/10000|BM_PaintOneScreen/1000|about 1
gui blocked 10k|longest GUI-thread block during an update of the 10,000-entry list|BM_GuiBlockedDuringUpdate10000|ctr@longest_block_ms@ms|ctr@BM_GuiBlockedDuringUpdate10000@longest_block_ms|100|< 1 (100 ms: still instant)
history store 10k|one quote run's own store of 10,000 figures into Verlauf.sqlite that holds 20 earlier runs (PriceHistory::Append; the merge and the journal's checkpoints are upkeep: the rows below)|BM_StoreRun/10000|ms|BM_StoreRun/10000|20|< 1 (goal: under 20 ms, off the GUI thread)
history store 1k|the same with 1,000 figures|BM_StoreRun/1000|ms|BM_StoreRun/1000|20|< 1
history store+upkeep 10k|the same plus all the upkeep that follows on the same thread (merge of the appended points every 100,000, journal copied back, thinning), averaged over the runs (PriceHistory::Store)|BM_StoreRunWithUpkeep/10000/min_time:2.000|ms|BM_StoreRunWithUpkeep/10000/min_time:2.000|20|(no goal: the writer does the upkeep in steps between the runs; over 20 ms)
source parallel 4 vs 1|300 securities through yahoo_chart, simulator answering each request after 20 ms: Parallel=4 over Parallel=1|BM_ChartParallel/4/iterations:2/real_time|ms|BM_ChartParallel/4/iterations:2/real_time|BM_ChartParallel/1/iterations:2/real_time|< 0.33
history run 10k|a quote run of 10,000 figures on the program's path: from its hand-off (figures read as numbers, handed over) until the writer thread committed them; 60 runs 100 ms apart, the upkeep in steps between (mean)|BM_QuoteRunHistory/10000/100|ms|BM_QuoteRunHistory/10000/100|20|< 1 (goal: under 20 ms, off the GUI thread)
history run 10k max|the longest of those 60 runs (waiting behind an upkeep step shows here)|BM_QuoteRunHistory/10000/100|ctr@max_ms@ms|ctr@BM_QuoteRunHistory/10000/100@max_ms|20|(the mean is judged)
history hand-off 10k|what the run's worker itself waits for: its figures copied under the lock into one text for the run, then handed to the writer (which reads them as numbers)|BM_QuoteRunHandOff/10000|ms|BM_QuoteRunHandOff/10000|20|< 1
hand-off vs append|that hand-off over the append it feeds (history store 10k)|BM_QuoteRunHandOff/10000|ms|BM_QuoteRunHandOff/10000|BM_StoreRun/10000|<= 0.5
history file week x100|Verlauf.sqlite, a week of minutes of 100 securities, over a plain table of them|BM_WeekFileSize/iterations:1|ctr@file_mb@MB|ctr@BM_WeekFileSize/iterations:1@ratio|1|<= 1.2
chart open 100k|the chart window of a security with 100,000 points: read from Verlauf.sqlite to the first paint (offscreen)|BM_OpenChart100k|ms|BM_OpenChart100k|100|< 1 (goal: under 100 ms)
chart read 100k|reading those 100,000 points alone (Qt SQL)|BM_ReadPoints100k|ms|BM_ReadPoints100k|BM_OpenChart100k|(its share)
chart paint 100k|painting the chart of 100,000 points already in memory|BM_PaintChart100k|ms|BM_PaintChart100k|BM_OpenChart100k|(its share)
history read year vs c|PriceHistory::Read of a security's year (10,080 points), 100 securities, vs plain C|BM_ReadYear/100|ms|BM_ReadYear/100|BM_ReadYearC/100|<= 1.5
read others x10|the same read in a file of 1,000 securities vs 100 (their newest half hour appended)|BM_ReadYear/1000|ms|BM_ReadYear/1000|BM_ReadYear/100|<= 1.2
sparklines vs cli|small charts of 10,000 entries, 1,000 securities x a week of minutes, vs sqlite3|BM_SparklinesReady/1000|ms|BM_SparklinesReady/1000|BM_SparklinesCli/1000|<= 3
sparklines 10k|the same against half a second|BM_SparklinesReady/1000|ms|BM_SparklinesReady/1000|500|<= 1
sparklines memory|the memory of those days over their points' own bytes (16 per point)|BM_SparklinesReady/1000|ctr@mem_ratio@x|ctr@BM_SparklinesReady/1000@mem_ratio|1|<= 2
sparklines linear|the same list with 1,000 vs 100 securities in the file|BM_SparklinesReady/1000|ms|BM_SparklinesReady/1000|BM_SparklinesReady/100|about 10 (linear)
json stored vs python|10,000 chart answers read, finished, stored vs Python json + the same field walk|BM_JsonAnswersStored|ips:answers|BM_JsonAnswersStored|BM_PythonJsonWalk|<= 0.67 (1.5x faster)
strip frame 1k|the ticker strip, 1,000 entries, 1,920 pixels wide: one frame on the GUI thread, over 4 ms|BM_StripFrame/1000|ms|BM_StripFrame/1000|4|<= 1 (goal: 4 ms a frame)
strip hidden|timer wake-ups of the strip in half a second after it was hidden|BM_StripHidden/iterations:1|ctr@wakeups@x|ctr@BM_StripHidden/iterations:1@wakeups|1|<= 0 (none)
json stored vs qjson|the same vs QJsonDocument parsing the 10,000 answers alone|BM_JsonAnswersStored|ms|BM_JsonAnswersStored|BM_QJsonParseAnswers|<= 2
tsdrun entities vs lxml|tsdrun, 100,000 headlines each with an entity and umlauts, processes: lxml over tsdrun|BM_TsdrunEntities100000|ms|BM_LxmlEntities100000|BM_TsdrunEntities100000|>= 10
window first frame 100k|program start to the Kurse list's first frame, 100,000 entries; (t100k-t0)/(10 (t10k-t0))|BM_WindowFirstFrame|ctr@first_frame_hundred_k_ms@ms|ctr@BM_WindowFirstFrame@linear_ratio|1|<= 1.3 (linear over the empty start)
window 10k, empty|the same start with 10,000 entries, over the empty start's time|BM_WindowFirstFrame|ctr@first_frame_ten_k_ms@ms|ctr@BM_WindowFirstFrame@first_frame_ten_k_ms|ctr@BM_WindowFirstFrame@empty_ms|(the terms of the ratio above)
window memory 100k|peak RSS of the 100,000-entry start per entry over the empty start's (bytes)|BM_WindowFirstFrame|ctr@rss_bytes_per_entry@B|ctr@BM_WindowFirstFrame@rss_bytes_per_entry|1|<= 300
tsdrun entities vs hand|the same vs the hand-written byte extractor, whole processes|BM_TsdrunEntities100000|ms|BM_TsdrunEntities100000|BM_HandExtractEntities100000|<= 2
EOF
)

# Every "key": value of every benchmark in the JSON files, then the table.
shopt -s nullglob
jsons=("$out"/*.json)
{
    for f in "${jsons[@]}"; do
        cat "$f"
    done
    echo "@@ROWS@@"
    printf '%s\n' "$rows"
} | LC_ALL=C awk -v filtered="$([ "$filter" = . ] && echo 0 || echo 1)" '
function ms(name,   t, u) {
    if (!((name, "real_time") in val)) return ""
    t = val[name, "real_time"] + 0; u = val[name, "time_unit"]
    if (u == "ns") return t / 1e6
    if (u == "us") return t / 1e3
    if (u == "s") return t * 1e3
    return t
}
function num(spec,   p) {   # a benchmark time (ms), a counter, or a number
    if (spec ~ /^[0-9.]+$/) return spec + 0
    if (spec ~ /^ctr@/) { split(spec, p, "@"); return ((p[2], p[3]) in val) ? val[p[2], p[3]] + 0 : "" }
    return ms(spec)
}
function human(x) {
    x = x + 0
    if (x >= 1e6) return sprintf("%.2fM", x / 1e6)
    if (x >= 1e3) return sprintf("%.1fk", x / 1e3)
    return sprintf("%.0f", x)
}
function fmtms(x) {
    x = x + 0
    if (x >= 100) return sprintf("%.0f ms", x)
    if (x >= 1) return sprintf("%.1f ms", x)
    return sprintf("%.3f ms", x)
}
# The width of a text on the screen: its characters, not its UTF-8 bytes
# (the program runs in the C locale, where length counts bytes).
function width(text) {
    gsub(/[\200-\277]/, "", text)
    return length(text)
}
function padded(text, w,   n) {
    for (n = width(text); n < w; ++n) text = text " "
    return text
}
BEGIN {
    rowsPart = 0; count = 0
    cell[0, 1] = "name"; cell[0, 2] = "what it measures"; cell[0, 3] = "figure"
    cell[0, 4] = "ratio"; cell[0, 5] = "verdict"; cell[0, 6] = "judged by"
}
/^@@ROWS@@$/ { rowsPart = 1; next }
!rowsPart {
    if ($0 ~ /^      "name": /) {
        line = $0; sub(/^ *"name": "/, "", line); sub(/",?$/, "", line); cur = line
        # Repeated benchmarks come as aggregates: the median stands for the benchmark.
        if (cur ~ /_(mean|stddev|cv)$/) cur = ""
        else sub(/_median$/, "", cur)
        next
    }
    if (cur != "" && $0 ~ /^      "[a-z_]+": /) {
        line = $0; sub(/^ *"/, "", line); key = line; sub(/".*/, "", key)
        value = line; sub(/^[a-z_]+": /, "", value); sub(/,$/, "", value); gsub(/^"|"$/, "", value)
        gsub(/\\"/, "\"", value)
        val[cur, key] = value
    }
    next
}
{
    n = split($0, f, "|")
    label = f[1]; what = f[2]; bench = f[3]; how = f[4]; numer = f[5]; denom = f[6]; goal = f[7]
    figure = ""
    b = resolve(bench)
    if (b == "") figure = "not run"
    else if ((b, "error_occurred") in val && val[b, "error_occurred"] == "true") figure = "error: " val[b, "error_message"]
    else if (how ~ /^ctr@/) { split(how, p, "@"); figure = ((b, p[2]) in val) ? sprintf("%.1f %s", val[b, p[2]], p[3]) : "no " p[2] }
    else {
        figure = fmtms(ms(b))
        if (how ~ /^ips:/ && (b, "items_per_second") in val) { split(how, p, ":"); figure = figure ", " human(val[b, "items_per_second"]) " " p[2] "/s" }
    }
    if (figure == "not run" && filtered) next
    ratio = "-"
    if (denom != "-" && figure !~ /^(error|not run)/) {
        a = num(resolveSpec(numer)); d = num(resolveSpec(denom))
        if (a != "" && d != "" && d > 0) ratio = sprintf("%.2f", a / d)
    }
    ++count
    cell[count, 1] = label; cell[count, 2] = what; cell[count, 3] = figure; cell[count, 4] = ratio
    cell[count, 6] = goal
    ratioOf[label] = ratio
}
# Every column as wide as its widest cell, so that each cell of a row starts
# where its heading does.
END {
    for (i = 1; i <= count; ++i) {
        cell[i, 5] = verdict(cell[i, 4], cell[i, 6])
        if (against != "") cell[i, 6] = cell[i, 6] " (" against ")"
    }
    for (c = 1; c <= 5; ++c) {
        w[c] = 0
        for (i = 0; i <= count; ++i) if (width(cell[i, c]) > w[c]) w[c] = width(cell[i, c])
    }
    for (i = 0; i <= count; ++i) {
        line = ""
        for (c = 1; c <= 5; ++c) line = line padded(cell[i, c], w[c]) " "
        print line cell[i, 6]
    }
}
# A goal that begins with a comparison and a number is met or missed; any
# other goal is read by a person ("-"). A goal "<= 1.15x NAME" compares with
# 1.15 times the ratio of row NAME; "against" then says what that came to.
function verdict(ratio, goal,   op, limit, r, other) {
    against = ""
    if (ratio == "-" || goal !~ /^(<=|>=|<|>) *[0-9.]+/) return "-"
    op = goal; sub(/ *[0-9.].*$/, "", op)
    limit = goal; sub(/^(<=|>=|<|>) */, "", limit)
    if (limit ~ /^[0-9.]+x /) {
        other = limit; sub(/^[0-9.]+x /, "", other)
        if (!(other in ratioOf) || ratioOf[other] == "-") return "-"
        sub(/x .*$/, "", limit)
        limit = limit * ratioOf[other]
        against = sprintf("%.2f", limit)
    } else {
        sub(/[^0-9.].*$/, "", limit); limit += 0
    }
    r = ratio + 0
    if (op == "<=") return r <= limit ? "met" : "MISSED"
    if (op == ">=") return r >= limit ? "met" : "MISSED"
    if (op == "<") return r < limit ? "met" : "MISSED"
    return r > limit ? "met" : "MISSED"
}
function resolve(name,   k, p, best) {   # "BM_X/10" -> "BM_X/10/iterations:5/real_time" etc.
    if ((name, "real_time") in val || (name, "error_occurred") in val) return name
    best = ""
    for (k in val) {
        split(k, p, SUBSEP)
        if (index(p[1], name "/") == 1 && substr(p[1], length(name) + 2) ~ /^(iterations:[0-9]+\/?)?(real_time|manual_time)?$/) best = p[1]
    }
    return best
}
function resolveSpec(spec,   p) {
    if (spec ~ /^[0-9.]+$/) return spec
    if (spec ~ /^ctr@/) { split(spec, p, "@"); return "ctr@" resolve(p[2]) "@" p[3] }
    return resolve(spec)
}
'
