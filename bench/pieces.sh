#!/bin/bash
# A backlog handed over in pieces against one big request, end to end through
# gatewayhost: wall time, the host's CPU time (user + system, which the load
# of a shared machine disturbs less than the wall time) and its peak resident
# memory (GNU time's maximum RSS) for one request of the whole backlog and for `--pieces all`
# loops whose request asks for at most 1,000 and 10,000 orders, counting the
# orders that remain after each piece, and not counting them
# (<CountRemaining>No</CountRemaining>). Each run
# starts from the same database (a copy made right after the root), so each
# hands over the same orders. Measures; asserts nothing.
#
# usage: bench/pieces.sh BUILD_DIR [ORDER_LINES...]   (default 100000 1000000)
# BUILD_DIR holds tools/gatewayhost/gatewayhost, demo/demo_generator and the
# module (a RelWithDebInfo build without sanitizers). Needs /usr/bin/time.
set -euo pipefail

build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
host="$build/tools/gatewayhost/gatewayhost"
generator="$build/demo/demo_generator"
module="$build/PurchaseOrder.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As bench/GetData_bench.cpp asks: factory F01's orders not handed over yet,
# 20 columns, by order and line.
request() {
  printf '%s' '<Request><Seperator>;</Seperator><DateFormat>yyyy-mm-dd hh:nn:ss</DateFormat>'
  printf '%s' '<Factory>F01</Factory>'
  printf '%s' '<PropertyList>TC001;TC002;TC003;TC004;MA002;TC005;MF002;TC018C;TD003;TD004;TD005;TD006;'
  printf '%s' 'TD008;TD009;TD010;TD011;TD012;MC002;TC035;CREATE_DATE</PropertyList>'
  printf '%s' '<Condition Type="and"><Property Name="TC035" Type="=" Value="N"/></Condition>'
  printf '%s' '<OrderList>TC001;TC002;TD003</OrderList>'
  [ -z "$1" ] || printf '<MaxOrders>%s</MaxOrders>' "$1"
  [ -z "$2" ] || printf '<CountRemaining>%s</CountRemaining>' "$2"
  printf '%s\n' '</Request>'
}

echo "| order lines | run | pieces | orders handed over | total | ratio | CPU | CPU ratio | host peak (max RSS) |"
echo "|---|---|---|---|---|---|---|---|---|"
for lines in "${sizes[@]}"; do
  root="$work/root-$lines"
  "$generator" --root "$root" --orders $((lines / 5)) --lines-per-order 5 --seed 1 \
    --module "$module" >/dev/null
  export GATEWAY_REGISTRY="$root/registry.ini"
  cp "$root/ERP_F01.db" "$work/fresh.db"
  whole=""
  whole_cpu=""
  # A run: the piece size (none: one request) and CountRemaining.
  for run in "" 10000 1000 10000:No 1000:No; do
    size=${run%%:*}
    count=""
    [ "$run" = "$size" ] || count=${run#*:}
    cp "$work/fresh.db" "$root/ERP_F01.db"
    request "$size" "$count" >"$work/request.xml"
    out="$work/out-$lines-${size:-all}${count}"
    rm -rf "$out" && mkdir -p "$out"
    if [ -z "$size" ]; then
      args=(--output "$out/response.xml")
    else
      args=(--output-dir "$out" --pieces all)
    fi
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      "$host" --library "$root/Bin/PurchaseOrder.so" "${args[@]}" "$work/request.xml"
    read -r seconds user system peak_kb <"$work/time"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    pieces=$(find "$out" -name 'response*.xml' | wc -l)
    orders=$(cat "$out"/response*.xml | grep -o '<Row Data="[^;]*;[^;]*;' | sort -u | wc -l)
    [ -n "$whole" ] || whole=$seconds
    [ -n "$whole_cpu" ] || whole_cpu=$cpu
    ratio=$(awk -v a="$seconds" -v b="$whole" 'BEGIN { printf "%.2f", a / b }')
    cpu_ratio=$(awk -v a="$cpu" -v b="$whole_cpu" 'BEGIN { printf "%.2f", a / b }')
    label="one request"
    [ -z "$size" ] || label="pieces of $size orders"
    [ -z "$count" ] || label="$label, not counted"
    echo "| $lines | $label | $pieces | $orders |" \
      "${seconds} s | $ratio | ${cpu} s | $cpu_ratio | $((peak_kb / 1024)) MB |"
  done
done
