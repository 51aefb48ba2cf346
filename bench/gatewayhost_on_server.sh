#!/bin/bash
# gatewayhost end to end on a PostgreSQL server against psql doing the same
# work, each as a process timed from start to exit with its peak resident size
# (GNU time): the demo generator's data (ORDERS orders of 5 lines, seed 1) on a
# throw-away cluster, the GetData benchmark's request, RUNS pairs one after the
# other so that both sides of a pair see the same load. psql runs, as in
# BM_PsqlCopy, the module's own SELECT (read from its statement log) with
# \copy to a CSV file, then one set-based UPDATE over the same SELECT, in one
# transaction. The marks go back to their generated values before each run.
#
#   bench/gatewayhost_on_server.sh [BUILD_DIR] [ORDERS] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
orders=${2:-20000}
runs=${3:-3}
work=$(mktemp -d /tmp/gatewayhost-server.XXXXXX)
chmod 755 "$work"  # the server's user must reach its folder
cleanup() {
  "$here/scripts/pg-cluster.sh" drop "$work/cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$here/scripts/pg-cluster.sh" start "$work/cluster" >"$work/cluster.log" 2>&1
# shellcheck disable=SC1091
. "$work/cluster/server.env"
export PGHOST PGPORT PGUSER PGPASSWORD
psql -X -q -d postgres -c 'create database erp'
"$build/demo/demo_generator" --root "$work/root" --module "$build/PurchaseOrder.so" \
  --orders "$orders" --lines-per-order 5 --seed 1 \
  --odbc "Driver=PostgreSQL ANSI;Server=$PGHOST;Port=$PGPORT;Database=erp;UID=$PGUSER;PWD=$PGPASSWORD;CommLog=0" \
  >"$work/generator.log"
export GATEWAY_REGISTRY=$work/root/registry.ini
cat >"$work/request.xml" <<'XML'
<Request><Seperator>;</Seperator><DateFormat>yyyy-mm-dd hh:nn:ss</DateFormat><Factory>F01</Factory><User>bench</User><PropertyList>TC001;TC002;TC003;TC004;MA002;TC005;MF002;TC018C;TD003;TD004;TD005;TD006;TD008;TD009;TD010;TD011;TD012;MC002;TC035;CREATE_DATE</PropertyList><Condition Type="and"><Property Name="TC035" Type="=" Value="N"/></Condition><OrderList>TC001;TC002;TD003</OrderList></Request>
XML
psql -X -q -d erp -c 'create table saved_marks as select TC001, TC002, TC035 from ERP_F01.PURTC'
reset_marks() {
  psql -X -q -d erp -c 'update ERP_F01.PURTC p set TC035 = s.TC035 from saved_marks s
                        where p.TC001 = s.TC001 and p.TC002 = s.TC002' >/dev/null
}
host() {
  # Each run is a new hand-over: the last one's response (its orders taken) goes away first.
  rm -f "$work/response.xml"
  /usr/bin/time -f '%e %M' -o "$work/time" "$build/tools/gatewayhost/gatewayhost" \
    --library "$work/root/Bin/PurchaseOrder.so" --output "$work/response.xml" "$work/request.xml"
  cat "$work/time"
}

# One run with the statement log on, for the SELECT as the module ran it.
sed -i 's/^KeepLog=.*/KeepLog=1/' "$work/root/GatewayConfig.ini"
reset_marks
host >/dev/null
sed -i 's/^KeepLog=.*/KeepLog=0/' "$work/root/GatewayConfig.ini"
python3 - "$work" <<'PY'
import glob, re, sys
work = sys.argv[1]
lines = open(glob.glob(work + "/root/Log/Alert_ProgramList_*.log")[0], encoding="utf-8").read().split("\n")
at = next(i for i, line in enumerate(lines) if "Query.SQL.Text :select distinct" in line)
statement = [lines[at].split("Query.SQL.Text :", 1)[1]]
for line in lines[at + 1:]:
    if re.match(r"^\[\d{4}/", line):
        break
    statement.append(line)
select = " ".join(statement).replace("\r", " ").strip()  # \copy takes its query on one line
with open(work + "/psql.sql", "w", encoding="utf-8") as script:
    script.write("\\copy (%s) to '%s/rows.csv' with (format csv, header)\n" % (select, work))
    script.write("BEGIN;\nUPDATE ERP_F01.PURTC SET TC035 = 'Y' WHERE (TC001, TC002) IN "
                 "(SELECT TC001, TC002 FROM (%s) AS delivered);\nCOMMIT;\n" % select)
PY

echo "orders $orders; gatewayhost / psql, seconds and peak MB; load $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  reset_marks
  read -r host_s host_kb < <(host)
  grep -q '<Status>0</Status>' "$work/response.xml"
  reset_marks
  /usr/bin/time -f '%e %M' -o "$work/time" psql -X -q -v ON_ERROR_STOP=1 -d erp -f "$work/psql.sql"
  read -r psql_s psql_kb <"$work/time"
  awk -v hs="$host_s" -v hk="$host_kb" -v ps="$psql_s" -v pk="$psql_kb" -v r="$(stat -c %s "$work/response.xml")" \
    'BEGIN { printf "gatewayhost %.2f s %.1f MB   psql %.2f s %.1f MB   ratio %.2f   response %.1f MB\n",
             hs, hk / 1024, ps, pk / 1024, hs / ps, r / 1e6 }'
done
