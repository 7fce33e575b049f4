#!/usr/bin/env python3
"""export --format xlsx, read back as another program reads a workbook: the zip
opened with zipfile, the sheet's XML parsed with the standard library. The
values come back as they were imported, every one as text; the header row is
bold and stays in view; each column is at least as wide as its longest text."""
import os
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

from sheet_readback import NS, export, fail, imported_register, shared_strings, sheet_rows

TOOL = sys.argv[1]
ROWS = [
    ["Nome", "Emdereco", "Cidade"],
    ["João da Silva", "Rua das Flores, 12", "São Paulo"],
    ["Ana \"Aninha\"", "Linha 1\nLinha 2", "12345678901234567890"],
    [" Blanks ahead", "=1+1", "007"],
    ["\U0001F600 emoji", "", "Belém"],
]


def main():
    with tempfile.TemporaryDirectory() as folder:
        register = imported_register(TOOL, folder, ROWS)
        book = os.path.join(folder, "clientes.xlsx")
        # The format follows from the name.
        export(TOOL, register, book, len(ROWS) - 1)

        with zipfile.ZipFile(book) as z:
            if z.testzip() is not None:
                fail("the workbook's zip is damaged")
            workbook = ET.fromstring(z.read("xl/workbook.xml"))
            sheets = [s.get("name") for s in workbook.iter("{%s}sheet" % NS["m"])]
            if sheets != ["Clientes"]:
                fail("sheets %r" % sheets)
            shared = shared_strings(z)
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
            styles = ET.fromstring(z.read("xl/styles.xml"))

        rows = sheet_rows(sheet, shared, 3)
        if rows != ROWS:
            fail("rows read back:\n%r\nexpected:\n%r" % (rows, ROWS))

        # Blanks at the start of a text survive only where the sheet says so.
        kept = [t for t in sheet.iter("{%s}t" % NS["m"]) if (t.text or "").startswith(" ")]
        if not kept or any(t.get("{http://www.w3.org/XML/1998/namespace}space") != "preserve" for t in kept):
            fail("a text with leading blanks is not marked to keep them")

        fonts = styles.find("m:fonts", NS).findall("m:font", NS)
        formats = styles.find("m:cellXfs", NS).findall("m:xf", NS)
        def bold(cell):
            xf = formats[int(cell.get("s", "0"))]
            return fonts[int(xf.get("fontId", "0"))].find("m:b", NS) is not None
        header = sheet.find("m:sheetData", NS).find("m:row", NS).findall("m:c", NS)
        if not all(bold(c) for c in header):
            fail("the header row is not bold")
        first_data = sheet.find("m:sheetData", NS).findall("m:row", NS)[1].findall("m:c", NS)
        if any(bold(c) for c in first_data):
            fail("a client's row is bold")
        pane = sheet.find("m:sheetViews/m:sheetView/m:pane", NS)
        if pane is None or pane.get("ySplit") != "1" or pane.get("state") != "frozen":
            fail("the header row does not stay in view")
        widths = {}
        for col in sheet.find("m:cols", NS).findall("m:col", NS):
            for i in range(int(col.get("min")) - 1, int(col.get("max"))):
                widths[i] = float(col.get("width"))
        for i in range(3):
            longest = max(len(r[i]) for r in ROWS)
            if widths.get(i, 0) < longest:
                fail("column %d is %.1f wide for a text of %d" % (i + 1, widths.get(i, 0), longest))
    print("PASS")


main()
