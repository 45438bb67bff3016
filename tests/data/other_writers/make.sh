#!/bin/sh
# Writes the workbooks and DIF files that tests read as files of another program (gnumeric's
# ssconvert), so that those tests run where ssconvert is not installed. Run it here to write them anew.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
to() { ssconvert --export-type="$1" "$tmp/$2" "$3" >/dev/null 2>&1; }

printf 'name,qty,when,amt\nab,1,3/5/2024,2.5\ncd,2,3/6/2024,100\nef,,3/7/2024,7\n' >"$tmp/names.csv"
to Gnumeric_Excel:excel_biff7 names.csv names_biff7.xls

printf 'name,when,amt\n\303\251t\303\251,3/5/2024,2.5\nplain,3/6/2024,100\n' >"$tmp/shared.csv"
to Gnumeric_Excel:excel_biff8 shared.csv shared_strings_biff8.xls

printf 'a,1\nb,2\n' >"$tmp/small.csv"
to Gnumeric_Excel:excel_biff7 small.csv small_biff7.xls
to Gnumeric_Excel:excel_biff8 small.csv small_biff8.xls

# DIF as ssconvert writes it, with the CR LF line ends that a DIF reader expects.
printf 'name,qty\nab,12.5\ncd,7\n' >"$tmp/qty.csv"
to Gnumeric_dif:dif qty.csv qty.dif
sed -i 's/$/\r/' qty.dif

printf 'ID,ADDED\n1,2026-01-02\n2,2024-02-29\n' >"$tmp/items.csv"
to Gnumeric_Excel:excel_biff8 items.csv items_biff8.xls

printf 'K,NAME,D,SAL\n1,ADAMS,2024-02-29,1200.5\n2,"BA,KER",1900-03-01,-3.25\n' >"$tmp/g.csv"
printf 'K,NAME,SAL\n1,ADAMS,1200.5\n2,"BA,KER",99.99\n' >"$tmp/h.csv"
to Gnumeric_stf:stf_csv h.csv rows_h.csv
to Gnumeric_stf:stf_csv g.csv rows_g.csv
to Gnumeric_Excel:excel_biff7 g.csv rows_g_biff7.xls
to Gnumeric_Excel:excel_biff8 g.csv rows_g_biff8.xls
to Gnumeric_dif:dif h.csv rows_h.dif
