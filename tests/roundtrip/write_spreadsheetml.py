#!/usr/bin/python3
"""Writes the host rows of a HOST_TSV (as read_back.py takes it) as an XML Spreadsheet 2003 workbook with
lxml, the way another program would: numbers as Number cells in their shortest exact text, dates and
timestamps as DateTime cells, the rest as String cells, a null as a missing cell.

usage: write_spreadsheetml.py HOST_TSV OUT
"""
import sys

from lxml import etree

sys.path.insert(0, __file__.rsplit('/', 1)[0])
from read_back import read_host  # noqa: E402

SS = 'urn:schemas-microsoft-com:office:spreadsheet'


def cell_of(kind, value):
    if kind in ('int', 'dec', 'float', 'double'):
        return 'Number', value
    if kind == 'date':
        return 'DateTime', value + 'T00:00:00.000'
    if kind == 'stamp':
        day, clock = value[:10], value[11:19].replace('.', ':')
        return 'DateTime', '%sT%s.%s' % (day, clock, value[20:23])
    return 'String', value


def main():
    names, kinds, rows = read_host(sys.argv[1])
    ss = '{%s}' % SS
    book = etree.Element(ss + 'Workbook', nsmap={None: SS, 'ss': SS})
    table = etree.SubElement(etree.SubElement(book, ss + 'Worksheet', {ss + 'Name': 'Sheet1'}), ss + 'Table')
    for row in rows:
        r = etree.SubElement(table, ss + 'Row')
        for i, (kind, value) in enumerate(zip(kinds, row)):
            if value is None:
                continue
            cell = etree.SubElement(r, ss + 'Cell', {ss + 'Index': str(i + 1)})
            t, text = cell_of(kind, value)
            data = etree.SubElement(cell, ss + 'Data', {ss + 'Type': t})
            data.text = text
    etree.ElementTree(book).write(sys.argv[2], xml_declaration=True, encoding='UTF-8')


main()
