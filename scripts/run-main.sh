#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the library in release form and runs the main job with
# hcytransfer, the command users run: a sample host system is made on the embedded host; a download
# request is saved as a request file for a comma-text file and one for a BIFF8 workbook, both are run,
# the comma text is printed and the workbook listed by an outside reader; an upload request is saved
# that puts the comma text into a new host file, it is run, and the new host file is listed. Last, the
# display window shows the rows (printed, as standard output is no terminal here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHCY_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

export HCY_INSTALL_DIR="$build/share/hcytfutl"
export HCY_WINDOWS_DIR="$build/main-job/windows"
export HCY_HOST_DIR="$build/main-job/host"
job="$build/main-job"
rm -rf "$job"
mkdir -p "$HCY_WINDOWS_DIR" "$HCY_HOST_DIR"
hcytransfer="$build/tools/hcytransfer"

"$build/tools/hcyinfo" "$build/exports/libhcytfutl.so" | tail -n 1
"$build/tools/hcyhost" SAMPLE <<'SQL'
CREATE SCHEMA SHOP
CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2), ADDED DATE)
INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50, '2026-01-02'), (2, 'Cake', 12.00, '2026-02-03'), (3, 'Scone', -0.75, NULL)
SQL

# The saved download requests: comma text with its file description (items.FDF, which the upload
# below reads), and a BIFF8 workbook without one.
"$hcytransfer" download SAMPLE SHOP/ITEMS "$job/items.csv" --type 3 --order-by ID --save "$job/items-csv.dtf" --no-run
"$hcytransfer" download SAMPLE SHOP/ITEMS "$job/items.xls" --type 16 --names 1 --fdf 0 --order-by ID \
  --save "$job/items-xls.dtf" --no-run
"$hcytransfer" run "$job/items-csv.dtf" "$job/items-xls.dtf"
echo "comma text $job/items.csv:"
cat "$job/items.csv"
/usr/bin/python3 - "$job/items.xls" <<'PY'
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    print("workbook sheet %s:" % sheet.name)
    for r in range(sheet.nrows):
        print("  " + " | ".join(str(v) for v in sheet.row_values(r)))
PY

# The saved upload request: the comma text into a new host file, made with the fields of the first.
"$hcytransfer" upload SAMPLE "$job/items.csv" SHOP/NEWITEMS --type 3 --create 1 --reference-file SHOP/ITEMS \
  --file-text "Items from a PC" --save "$job/items.dtt" --no-run
"$hcytransfer" run "$job/items.dtt"
echo "SELECT * FROM SHOP/NEWITEMS ORDER BY ID" | "$build/tools/hcyhost" SAMPLE

"$hcytransfer" download SAMPLE SHOP/NEWITEMS - --display --order-by ID
