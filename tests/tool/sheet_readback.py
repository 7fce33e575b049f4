"""What the export tests share: a register made by importing rows from a CSV
file, its export, and a workbook's sheet read back with the standard library
as another program reads it, every value as text."""
import csv
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def imported_register(tool, folder, rows):
    """A register in `folder` holding `rows` (the first the header), imported
    from a CSV file that quotes every value, blanks at its ends included."""
    register = os.path.join(folder, "cadastro.xml")
    source = os.path.join(folder, "clientes.csv")
    with open(source, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\r\n", quoting=csv.QUOTE_ALL).writerows(rows)
    run = subprocess.run([tool, "--file", register, "import", source], capture_output=True, text=True)
    if run.returncode != 0:
        fail("import: " + run.stderr)
    return register


def export(tool, register, path, clients):
    """export -o `path` (the format follows from the name), which must say
    it wrote `clients` clients."""
    run = subprocess.run([tool, "--file", register, "export", "-o", path], capture_output=True, text=True)
    if run.returncode != 0 or run.stdout != "Exported %d clients to %s.\n" % (clients, path):
        fail("export: %r %r" % (run.stdout, run.stderr))


def shared_strings(archive):
    """The workbook's shared texts, in order; none when it has no such part."""
    if "xl/sharedStrings.xml" not in archive.namelist():
        return []
    return ["".join(t.text or "" for t in si.iter("{%s}t" % NS["m"]))
            for si in ET.fromstring(archive.read("xl/sharedStrings.xml")).findall("m:si", NS)]


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    index = 0
    for ch in letters:
        index = index * 26 + ord(ch) - ord("A") + 1
    return index - 1


def cell_text(cell, shared):
    kind = cell.get("t")
    if cell.find("m:f", NS) is not None:
        fail("cell %s holds a formula" % cell.get("r"))
    if kind == "inlineStr":
        return "".join(t.text or "" for t in cell.iter("{%s}t" % NS["m"]))
    if kind == "s":
        return shared[int(cell.find("m:v", NS).text)]
    fail("cell %s is not text (t=%r)" % (cell.get("r"), kind))


def sheet_rows(sheet, shared, columns):
    """The rows of the parsed worksheet `sheet`, `columns` texts each."""
    rows = []
    for row in sheet.find("m:sheetData", NS).findall("m:row", NS):
        values = [""] * columns
        for cell in row.findall("m:c", NS):
            values[column_index(cell.get("r"))] = cell_text(cell, shared)
        rows.append(values)
    return rows
