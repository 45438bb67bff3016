#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the library in release form and runs the main job: a sample
# host system is made on the embedded host, a query over it is downloaded through the library's record
# set and printed as the PC values of a text file, the host file is downloaded by the download engine
# into a text file and a comma-text file (with its file description), which are printed, and into a
# BIFF8 workbook, which an outside reader lists; the comma-text file is uploaded by the upload engine
# into a second host file, which is then listed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHCY_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

export HCY_INSTALL_DIR="$build/share/hcytfutl"
export HCY_WINDOWS_DIR="$build/main-job/windows"
host="$build/main-job/host"
rm -rf "$build/main-job"
mkdir -p "$HCY_WINDOWS_DIR" "$host"

"$build/tools/hcyinfo" "$build/exports/libhcytfutl.so" | tail -n 1
"$build/tools/hcyhost" --dir "$host" SAMPLE <<'SQL'
CREATE SCHEMA SHOP
CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2), ADDED DATE)
INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50, '2026-01-02'), (2, 'Cake', 12.00, '2026-02-03'), (3, 'Scone', -0.75, NULL)
CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS
SQL
"$build/tools/hcyread" --dir "$host" --where "PRICE < 10" --order-by "ID" SAMPLE SHOP/ITEMS
"$build/tools/hcydownload" --dir "$host" --order-by "ID" SAMPLE SHOP/ITEMS "$build/main-job/items.txt"
"$build/tools/hcydownload" --dir "$host" --order-by "ID" --type 3 --fdf 1 SAMPLE SHOP/ITEMS "$build/main-job/items.csv"
"$build/tools/hcydownload" --dir "$host" --order-by "ID" --type 16 SAMPLE SHOP/ITEMS "$build/main-job/items.xls"
/usr/bin/python3 - "$build/main-job/items.xls" <<'PY'
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    print("workbook sheet %s:" % sheet.name)
    for r in range(sheet.nrows):
        print("  " + " | ".join(str(v) for v in sheet.row_values(r)))
PY
"$build/tools/hcyupload" --dir "$host" --type 3 SAMPLE "$build/main-job/items.csv" SHOP/COPY
echo "SELECT * FROM SHOP/COPY ORDER BY ID" | "$build/tools/hcyhost" --dir "$host" SAMPLE
