#!/usr/bin/python3
"""Reads a PC file the library wrote with a reader that knows its format, and compares it cell by cell
with the host table it came from.

usage: read_back.py READER FILE HOST_TSV [--fdf FDF] [--encoding ENC] [--names 0|1]

READER: lines (fields at fixed positions in lines), records (fixed-length records, binary fields decoded by
the file description), host-records (the same in the host's forms), csv, tab, xlrd, ssconvert[:IMPORTER]
(through ssconvert's own XML), xml (XML Spreadsheet through lxml), html (lxml).
HOST_TSV: the column names, then their kinds (int, dec, float, double, char, date, time, stamp), then one
line per host row, cells separated by tabs, "\\N" for null, with \\t \\n \\r \\\\ escaped.
Prints one line per cell that differs: the host row's ID, the column name, what the reader saw; rows the
file has beyond the host's as "extra row".
"""
import argparse
import codecs
import csv
import datetime
import decimal
import io
import os
import re
import struct
import subprocess
import sys
import tempfile

D = decimal.Decimal
decimal.getcontext().prec = 400
# ssconvert gives a line end inside a cell as LF alone.
CRLF_AS_LF = False
# Readers of worksheets tell a date cell from a text: a date or time given as text is not a date there.
TYPED_CELLS = False


def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\' and i + 1 < len(s):
            n = s[i + 1]
            out.append({'t': '\t', 'n': '\n', 'r': '\r', '\\': '\\'}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def read_host(path):
    with open(path, encoding='utf-8', newline='') as f:
        lines = f.read().split('\n')
    names = lines[0].split('\t')
    kinds = lines[1].split('\t')
    rows = []
    for line in lines[2:]:
        if not line:
            continue
        rows.append([None if c == '\\N' else unescape(c) for c in line.split('\t')])
    return names, kinds, rows


# Cells as the readers give them: ('n', text of a number), ('s', text), ('d', datetime), ('e', None).
EMPTY = ('e', None)


def serial_to_datetime(v):
    """A spreadsheet serial of the 1900 system (with its leap day of 1900) as a datetime."""
    v = float(v)
    days = int(v // 1)
    frac = v - days
    if days == 60:
        return None
    base = datetime.datetime(1899, 12, 31) if days < 60 else datetime.datetime(1899, 12, 30)
    return base + datetime.timedelta(days=days, seconds=round(frac * 86400))


def read_fdf(path):
    fields = []
    with open(path, 'rb') as f:
        for line in f.read().decode('latin-1').splitlines():
            parts = line.split()
            if len(parts) >= 4 and parts[0] == 'PCFL':
                length, _, scale = parts[3].partition('/')
                fields.append((parts[1], int(parts[2]), int(length), int(scale or 0)))
    return fields


def mbf(raw):
    """A BASIC (Microsoft Binary Format) float of 4 or 8 bytes, little-endian, as a float."""
    exponent = raw[-1]
    if exponent == 0:
        return 0.0
    sign = -1 if raw[-2] & 0x80 else 1
    mantissa = int.from_bytes(raw[:-2] + bytes([raw[-2] | 0x80]), 'little')
    return sign * mantissa / float(1 << (8 * (len(raw) - 1))) * 2.0 ** (exponent - 128)


def packed(raw, scale):
    nibbles = ''.join('%02X' % b for b in raw)
    sign = -1 if nibbles[-1] in 'BD' else 1
    return sign * D(int(nibbles[:-1])).scaleb(-scale)


def zoned(raw, scale):
    """Zoned digits, ASCII or EBCDIC, the sign in the zone of the last byte."""
    digits = ''.join(str(b & 0x0F) for b in raw)
    negative = (raw[-1] >> 4) in (0x7, 0xB, 0xD)
    return (-1 if negative else 1) * D(int(digits)).scaleb(-scale)


def binary_field(ftype, raw, scale, host_order):
    """A field of a fixed-length record in its binary form, as a reader cell."""
    order = 'big' if host_order else 'little'
    if ftype in (4, 7):
        return ('s', str(D(int.from_bytes(raw, order, signed=True)).scaleb(-scale)))
    if ftype in (6, 12):
        return ('s', str(packed(raw, scale)))
    if ftype in (5, 11):
        return ('s', str(zoned(raw, scale)))
    if ftype in (8, 9):
        return ('n', repr(mbf(raw)))
    if ftype == 17:
        return ('n', repr(struct.unpack('>f' if host_order else '<f', raw)[0]))
    if ftype == 18:
        return ('n', repr(struct.unpack('>d' if host_order else '<d', raw)[0]))
    if ftype == 3:
        return ('s', raw.hex().upper())
    return None


def fixed_reader(path, fdf, encoding, lines, host_order=False):
    data = open(path, 'rb').read()
    if data.startswith(codecs.BOM_UTF8) and encoding.startswith('utf-8'):
        data = data[3:]
    if data[:2] in (codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE) and encoding.startswith('utf-16'):
        data = data[2:]
    fields = read_fdf(fdf)
    width = sum(f[2] for f in fields)
    records = []
    if lines:
        end = '\r\n'.encode(encoding)
        if not encoding.startswith('utf-16'):
            data = data.rstrip(b'\x1a')
        records = [rec for rec in data.split(end) if rec]
    else:
        records = [data[i:i + width] for i in range(0, len(data), width)]
    rows = []
    for rec in records:
        row, pos = [], 0
        for name, ftype, length, scale in fields:
            raw = rec[pos:pos + length]
            pos += length
            try:
                cell = None if lines else binary_field(ftype, raw, scale, host_order)
            except (ValueError, decimal.InvalidOperation, struct.error):
                cell = ('s', raw.hex().upper())
            if cell is None:
                text_encoding = 'utf-16-be' if ftype == 16 else encoding
                cell = ('s', raw.decode(text_encoding, errors='replace'))
            row.append(cell)
        rows.append(row)
    return rows


def text_reader(path, encoding, delimiter, quoting):
    data = open(path, 'rb').read().rstrip(b'\x1a')
    text = data.decode(encoding, errors='replace')
    if text.startswith('\ufeff'):
        text = text[1:]
    rows = []
    for r in csv.reader(io.StringIO(text, newline=''), delimiter=delimiter, quoting=quoting):
        rows.append([('s', c) if c != '' else EMPTY for c in r])
    return rows


def xlrd_reader(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    rows = []
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    row.append(('n', repr(cell.value)))
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    row.append(('d', serial_to_datetime(cell.value)) if cell.value >= 1 else ('n', repr(cell.value)))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    row.append(('s', cell.value))
                else:
                    row.append(EMPTY)
            rows.append(row)
    return rows


GNM = '{http://www.gnumeric.org/v10.dtd}'


def gnumeric_reader(path, import_type=None):
    from lxml import etree
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'book.xml')
        cmd = ['ssconvert', '-T', 'Gnumeric_XmlIO:sax:0']
        if import_type:
            cmd += ['-I', import_type]
        subprocess.run(cmd + [path, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(out):
            return None
        tree = etree.parse(out)
    rows = []
    for sheet in tree.iter(GNM + 'Sheet'):
        formats = []
        for region in sheet.iter(GNM + 'StyleRegion'):
            style = region.find(GNM + 'Style')
            fmt = style.get('Format', 'General') if style is not None else 'General'
            formats.append((int(region.get('startRow')), int(region.get('endRow')), int(region.get('startCol')),
                            int(region.get('endCol')), fmt))
        cells = {}
        for cell in sheet.iter(GNM + 'Cell'):
            r, c, vt = int(cell.get('Row')), int(cell.get('Col')), cell.get('ValueType')
            text = cell.text or ''
            if vt in ('30', '40'):
                fmt = next((f[4] for f in formats if f[0] <= r <= f[1] and f[2] <= c <= f[3]), 'General')
                if re.search(r'[yd]', fmt.replace('General', '')) and float(text) >= 1:
                    cells[(r, c)] = ('d', serial_to_datetime(text))
                else:
                    cells[(r, c)] = ('n', text)
            elif vt == '60':
                cells[(r, c)] = ('s', text)
            elif vt == '20':
                cells[(r, c)] = ('s', text)
        if not cells:
            continue
        nrows = max(k[0] for k in cells) + 1
        ncols = max(k[1] for k in cells) + 1
        for r in range(nrows):
            rows.append([cells.get((r, c), EMPTY) for c in range(ncols)])
    return rows


SS = '{urn:schemas-microsoft-com:office:spreadsheet}'


def xml_reader(path):
    from lxml import etree
    tree = etree.parse(path, etree.XMLParser(resolve_entities=False, no_network=True))
    rows = []
    for sheet in tree.iter(SS + 'Worksheet'):
        for row in sheet.iter(SS + 'Row'):
            cells, col = [], 0
            for cell in row.iter(SS + 'Cell'):
                index = cell.get(SS + 'Index')
                if index:
                    while col < int(index) - 1:
                        cells.append(EMPTY)
                        col += 1
                data = cell.find(SS + 'Data')
                if data is None:
                    cells.append(EMPTY)
                else:
                    t, text = data.get(SS + 'Type'), data.text or ''
                    if t == 'Number':
                        cells.append(('n', text))
                    elif t == 'DateTime':
                        cells.append(('d', datetime.datetime.fromisoformat(text[:19])))
                    else:
                        cells.append(('s', text))
                col += 1
            rows.append(cells)
    return rows


def html_reader(path, encoding):
    from lxml import html
    tree = html.parse(path, html.HTMLParser(encoding=encoding))
    rows = []
    for tr in tree.iter('tr'):
        tds = tr.findall('td')
        if tds:
            rows.append([('s', td.text_content()) if td.text_content() != '' else EMPTY for td in tds])
    return rows


def number(text):
    try:
        return D(text.strip().replace(',', '.'))
    except decimal.InvalidOperation:
        return None


def digits(text):
    return re.sub(r'\D', '', text)


def same(kind, host, cell):
    """Whether the cell holds the host value."""
    t, v = cell
    if host is None or host == '':
        return t == 'e' or (t == 's' and v.strip() == '')
    if t == 'e':
        return False
    if kind in ('int', 'dec', 'float', 'double'):
        n = number(v) if t in ('n', 's') else None
        if n is None:
            return False
        if t == 'n' and kind != 'float':
            # A number cell of a spreadsheet is a double: that is the format's own limit.
            return float(n) == float(host)
        if kind in ('int', 'dec'):
            return n == D(host)
        if kind == 'float':
            return struct.pack('<f', float(n)) == struct.pack('<f', float(host))
        return float(n) == float(host)
    if kind in ('date', 'stamp', 'time'):
        if t == 'd':
            if v is None:
                return False
            if kind == 'date':
                return v.strftime('%Y%m%d') == digits(host)[:8]
            if kind == 'time':
                return v.strftime('%H%M%S') == digits(host)[:6]
            return v.strftime('%Y%m%d%H%M%S') == digits(host)[:14]
        if t == 'n' and kind == 'time':
            seconds = round(float(v) % 1 * 86400)
            return '%02d%02d%02d' % (seconds // 3600 % 24, seconds // 60 % 60, seconds % 60) == digits(host)[:6]
        if t == 'n':
            d = serial_to_datetime(v)
            return d is not None and d.strftime('%Y%m%d') == digits(host)[:8]
        return t == 's' and not TYPED_CELLS and digits(v) == digits(host)
    if t == 'n':
        n = number(host)
        return n is not None and number(v) == n
    return v.rstrip(' ') == host.rstrip(' ') or (CRLF_AS_LF and v.rstrip(' ') == host.replace('\r\n', '\n').rstrip(' '))


def shown(cell):
    t, v = cell
    if t == 'e':
        return '<empty>'
    if t == 'd':
        return 'date ' + (v.isoformat() if v else '1900-02-29')
    text = v.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r').replace('\0', '\\0')
    return ('number ' if t == 'n' else 'text ') + text


def main():
    global TYPED_CELLS, CRLF_AS_LF
    p = argparse.ArgumentParser()
    p.add_argument('reader')
    p.add_argument('file')
    p.add_argument('host')
    p.add_argument('--fdf')
    p.add_argument('--encoding', default='cp1252')
    p.add_argument('--names', type=int, default=0)
    a = p.parse_args()
    names, kinds, host = read_host(a.host)
    r = a.reader
    TYPED_CELLS = r in ('xlrd', 'xml') or r.startswith('ssconvert')
    if r == 'lines':
        rows = fixed_reader(a.file, a.fdf, a.encoding, True)
    elif r == 'records':
        rows = fixed_reader(a.file, a.fdf, a.encoding, False)
    elif r == 'host-records':
        rows = fixed_reader(a.file, a.fdf, a.encoding, False, True)
    elif r == 'csv':
        rows = text_reader(a.file, a.encoding, ',', csv.QUOTE_MINIMAL)
    elif r == 'tab':
        rows = text_reader(a.file, a.encoding, '\t', csv.QUOTE_NONE)
    elif r == 'xlrd':
        rows = xlrd_reader(a.file)
    elif r.startswith('ssconvert'):
        CRLF_AS_LF = True
        rows = gnumeric_reader(a.file, r.partition(':')[2] or None)
    elif r == 'xml':
        rows = xml_reader(a.file)
    elif r == 'html':
        rows = html_reader(a.file, a.encoding)
    else:
        sys.exit('unknown reader ' + r)
    if rows is None:
        print('0\t*\tthe reader could not open the file')
        return
    if a.names:
        if not rows:
            print('0\t*\tno names row')
            return
        got = [shown(c) for c in rows[0]][:len(names)]
        want = ['text ' + n for n in names]
        if got != want:
            print('0\t*\tnames row ' + ' | '.join(got))
        rows = rows[1:]
    while rows and all(c == EMPTY for c in rows[-1]):
        rows.pop()
    # Rows are named by the host row's ID (the first column), extra rows by their place.
    for i, hrow in enumerate(host):
        if i >= len(rows):
            print('%s\t*\trow missing' % hrow[0])
            continue
        for j, value in enumerate(hrow):
            cell = rows[i][j] if j < len(rows[i]) else EMPTY
            if not same(kinds[j], value, cell):
                print('%s\t%s\t%s' % (hrow[0], names[j], shown(cell)))
    for i in range(len(host), len(rows)):
        print('%d\t*\textra row %s' % (i + 1, ' | '.join(shown(c) for c in rows[i])))


if __name__ == '__main__':
    main()
