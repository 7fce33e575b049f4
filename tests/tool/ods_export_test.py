#!/usr/bin/env python3
"""export -o clientes.ods, opened by LibreOffice as a user's office suite
opens it: LibreOffice headless opens it and saves it again as XLSX, and
every value comes back from that as it was imported, as text. The archive is laid out
as the format asks: the stored mimetype first, without an extra field, then
content.xml and the manifest. Skipped (status 77) without LibreOffice."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

from sheet_readback import export, fail, imported_register, shared_strings, sheet_rows

TOOL = sys.argv[1]
ROWS = [
    ["Nome", "Emdereco", "Cidade"],
    ["João da Silva", "Rua das Flores, 12", "São Paulo"],
    ["Ana \"Aninha\"", "Linha 1\nLinha 2", "12345678901234567890"],
    ["  Two blanks ahead", "=1+1", "007"],
    ["a  b   c", "tab\there", "<&>"],
    ["\U0001F600 emoji", "", "Belém"],
]


def workbook_rows(path):
    """The first sheet's rows of texts."""
    with zipfile.ZipFile(path) as archive:
        shared = shared_strings(archive)
        sheet = ET.fromstring(archive.read("xl/worksheets/sheet1.xml"))
    return sheet_rows(sheet, shared, 3)


def main():
    soffice = shutil.which("soffice")
    if not soffice:
        print("SKIP: LibreOffice (soffice) is not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        register = imported_register(TOOL, folder, ROWS)
        sheet = os.path.join(folder, "clientes.ods")
        export(TOOL, register, sheet, len(ROWS) - 1)

        data = open(sheet, "rb").read()
        signature, _, _, method, _, _, _, _, _, name_length, extra_length = struct.unpack_from("<IHHHHHIIIHH", data)
        if signature != 0x04034B50 or data[30:30 + name_length] != b"mimetype" or method != 0 or extra_length:
            fail("the first entry is not a stored mimetype without an extra field")
        if data[30 + name_length:30 + name_length + 46] != b"application/vnd.oasis.opendocument.spreadsheet":
            fail("the mimetype is not an ODS spreadsheet's")
        with zipfile.ZipFile(sheet) as archive:
            if archive.testzip() is not None:
                fail("the archive is damaged")
            names = archive.namelist()
            if names[0] != "mimetype" or "content.xml" not in names or "META-INF/manifest.xml" not in names:
                fail("entries %r" % names)

        # LibreOffice saves what it opened as XLSX, read here with the
        # standard library (its CSV export would drop the tab).
        profile = os.path.join(folder, "profile")
        out = os.path.join(folder, "out")
        run = subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                              "xlsx", "--outdir", out, sheet], capture_output=True, text=True, timeout=300)
        converted = os.path.join(out, "clientes.xlsx")
        if run.returncode != 0 or not os.path.exists(converted):
            fail("LibreOffice did not open it: %r %r" % (run.stdout, run.stderr))
        rows = workbook_rows(converted)
        if rows != ROWS:
            fail("rows LibreOffice shows:\n%r\nexpected:\n%r" % (rows, ROWS))
    print("PASS")


main()
