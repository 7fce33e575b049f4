#!/usr/bin/env python3
"""export --format xlsx, read back as another program reads a workbook: the zip
opened with zipfile, the sheet's XML parsed with the standard library. The
values come back as they were imported, every one as text; the header row is
bold and stays in view; each column is at least as wide as its longest text."""
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

TOOL = sys.argv[1]
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
ROWS = [
    ["Nome", "Emdereco", "Cidade"],
    ["João da Silva", "Rua das Flores, 12", "São Paulo"],
    ["Ana \"Aninha\"", "Linha 1\nLinha 2", "12345678901234567890"],
    [" Blanks ahead", "=1+1", "007"],
    ["\U0001F600 emoji", "", "Belém"],
]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def csv_line(values):
    def quoted(v):
        return '"' + v.replace('"', '""') + '"' if re.search(r'[",\n]|^ ', v) else v
    return ",".join(quoted(v) for v in values) + "\r\n"


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    index = 0
    for ch in letters:
        index = index * 26 + ord(ch) - ord("A") + 1
    return index - 1


def cell_text(cell, shared):
    kind = cell.get("t")
    if kind == "inlineStr":
        return "".join(t.text or "" for t in cell.iter("{%s}t" % NS["m"]))
    if kind == "s":
        return shared[int(cell.find("m:v", NS).text)]
    fail("cell %s is not text (t=%r)" % (cell.get("r"), kind))


def main():
    with tempfile.TemporaryDirectory() as folder:
        register = os.path.join(folder, "cadastro.xml")
        csv = os.path.join(folder, "clientes.csv")
        book = os.path.join(folder, "clientes.xlsx")
        with open(csv, "w", encoding="utf-8", newline="") as f:
            f.write("".join(csv_line(r) for r in ROWS))
        run = subprocess.run([TOOL, "--file", register, "import", csv], capture_output=True, text=True)
        if run.returncode != 0:
            fail("import: " + run.stderr)
        # The format follows from the name.
        run = subprocess.run([TOOL, "--file", register, "export", "-o", book], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout != "Exported 4 clients to %s.\n" % book:
            fail("export: %r %r" % (run.stdout, run.stderr))

        with zipfile.ZipFile(book) as z:
            if z.testzip() is not None:
                fail("the workbook's zip is damaged")
            names = z.namelist()
            workbook = ET.fromstring(z.read("xl/workbook.xml"))
            sheets = [s.get("name") for s in workbook.iter("{%s}sheet" % NS["m"])]
            if sheets != ["Clientes"]:
                fail("sheets %r" % sheets)
            shared = []
            if "xl/sharedStrings.xml" in names:
                for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
                    shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
            styles = ET.fromstring(z.read("xl/styles.xml"))

        rows = []
        for row in sheet.find("m:sheetData", NS).findall("m:row", NS):
            values = [""] * 3
            for cell in row.findall("m:c", NS):
                if cell.find("m:f", NS) is not None:
                    fail("cell %s holds a formula" % cell.get("r"))
                values[column_index(cell.get("r"))] = cell_text(cell, shared)
            rows.append(values)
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
