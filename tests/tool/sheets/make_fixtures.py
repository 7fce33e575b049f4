#!/usr/bin/python3
"""Makes the workbooks that the sheet readers' tests read, as the programs
people use make them, and writes them beside this script:

  openpyxl.xlsx      openpyxl: shared strings, numbers and dates with their
                     number formats, a merged area, an empty row and cell
  libreoffice.xlsx   LibreOffice Calc's own XLSX of the same sheet
  libreoffice.ods    LibreOffice Calc's ODS of the same sheet
  formats.xlsx       openpyxl: dates stored as ISO 8601 text (t="d"),
                     elapsed times, formats that name a locale
  merged-header.xlsx openpyxl: a header whose last cell is merged over two
                     columns, with a client's value under the second
  general.xlsx       openpyxl: numbers in the General format, from phone
                     numbers to the smallest fractions
  handmade.xlsx      hand-written sheet XML: inline strings, rich text with
                     phonetic hints, escaped characters, cells without
                     references, a second sheet
  bomb.xlsx          a sheet that unpacks to 1 GiB and 1 MiB of blanks
  lying-bomb.xlsx    a sheet of 64 MiB of blanks whose entry claims 1 KiB
  truncated.xlsx     openpyxl.xlsx cut off in its middle
  long-name.ods      LibreOffice's ODS and XLSX of a CSV file whose fourth
  long-name.xlsx     line (after an empty one) holds a name of 21 characters
  password.ods       LibreOffice's ODS of a sheet saved with a password (a
                     zip of encrypted entries)
  password.xlsx      an XLSX saved with a password as the programs write
                     one: an OLE compound file of the encrypted package
  repeated.ods       LibreOffice's ODS of a sheet formatted to its last
                     column, whose every row ends in one empty cell repeated
                     to column XFD, with one row of two equal ones written
                     as a row repeated twice
  NAME.en.csv        what LibreOffice shows in the first sheet of the workbook
  NAME.pt.csv        NAME (its CSV export of the cells as shown), in English
                     (United States) and in Portuguese (Brazil)

Run it again after changing it (needs python3-openpyxl, python3-uno and
libreoffice-calc-nogui); the tests only read the files it made."""
import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))


def openpyxl_workbook(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Clientes"
    sheet.append(["Nome", "Endereço", "Cidade", "Telefone"])
    sheet.append(["Ana Souza", "Rua das Flores, 120", "São Paulo", 11987654321])
    sheet.append(["Bruno Lima", 250, "Niterói"])
    sheet.append([])
    sheet.append(["Carla Dias", "Av. Brasil 1500", None, "2199"])
    sheet.merge_cells("B5:C5")
    sheet.append(["Davi Rocha", datetime.datetime(2024, 3, 15), "Recife"])
    sheet["B6"].number_format = "dd/mm/yyyy"
    sheet.append(["Eva Prado", 1234.5, "Natal"])
    sheet["B7"].number_format = "#,##0.00"
    sheet.append(["Fábio Reis", 0.25, "  Belém"])
    sheet["B8"].number_format = "0%"
    sheet.append(["Gil", "00123", None, 7])
    sheet["D9"].number_format = "000"
    other = book.create_sheet("Outra")
    other.append(["Nome", "Emdereco", "Cidade"])
    other.append(["Hugo", "Rua B", "Lima"])
    book.save(path)


def formats(path):
    book = openpyxl.Workbook()
    book.iso_dates = True
    sheet = book.active
    sheet.append(["Nome", "Emdereco", "Cidade"])
    moment = datetime.datetime(2021, 1, 1, 10, 10, 10)
    cells = [(moment, "yyyy-mm-dd h:mm:ss"), (moment, "dd/mm/yyyy"), (datetime.datetime(1900, 1, 1), "d mmm yyyy"),
             (10.632, "[hh]:mm:ss"), (2 / 86400, "[ss]"), (1.75, "[h]:mm"), (45366, "[$-409]d mmmm yyyy"),
             (1234567.891, "[$-010409]#,##0.00"), (45366, "[$-416]dddd, d mmmm yyyy"), (1234567.891, "[$-416]#,##0.00"),
             (45366, "[$-407]d. mmmm yyyy"), (45366, "dd.mm.yyyy")]
    for value, code in cells:
        sheet.append([code, value])
        sheet.cell(sheet.max_row, 2).number_format = code
    book.save(path)


def merged_header(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Nome", "Emdereco", "Cidade", "Telefone"])
    sheet.merge_cells("D1:E1")
    sheet.append(["Ana", "Rua A", "Lima", "1199", "2233"])
    sheet.append(["Bia", "Rua B", "Natal", "3344"])
    book.save(path)


def general_numbers(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Nome", "Emdereco", "Cidade"])
    numbers = [5511987654321, 1.0413926851582, 0.1 + 0.2, 1 / 3, -1234.5678, 123456789012345.6, 999999999999999,
               1e15, 1e15 + 2, 12345.678901234567, 0.0001234, 0.00012345678901234, 1.2345678901e-5, 1.5e-7,
               1.5e-9, 1.5e-10, 2 / 3 * 1e-5, 1e-20, -2.5, 100]
    for number in numbers:
        sheet.append(["n", number])
    book.save(path)


def libreoffice_convert(source, extension, folder):
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        filters = {"ods": "ods:calc8", "xlsx": "xlsx:Calc MS Excel 2007 XML"}
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", filters[extension], "--outdir", folder, source],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


SHEET_NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def handmade_workbook(path):
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/sheets/first.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sheets/second.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>',
        # The sheets listed in the tab order, the second one first in the relationships.
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook %s><workbookPr date1904="1"/><sheets>'
        '<sheet name="Primeira" sheetId="2" r:id="rId7"/><sheet name="Segunda" sheetId="1" r:id="rId3"/>'
        '</sheets></workbook>' % SHEET_NS,
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/sheets/second.xml"/>'
        '<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/../sheets/first.xml"/>'
        '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
        '</Relationships>',
        "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<numFmts count="1"><numFmt numFmtId="164" formatCode="000\\.000\\.000\\-00"/></numFmts>'
        '<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>'
        '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>',
        # Prefixed names, inline strings, rich text, a phonetic hint, an
        # escaped carriage return, cells and rows without references.
        "xl/sheets/first.xml": '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
        '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>Nome</x:t></x:is></x:c>'
        '<x:c t="inlineStr"><x:is><x:t>Emdereco</x:t></x:is></x:c><x:c t="inlineStr"><x:is><x:t>Cidade</x:t></x:is></x:c></x:row>'
        '<x:row><x:c t="inlineStr"><x:is><x:r><x:t>Jo</x:t></x:r><x:r><x:rPr><x:b/></x:rPr><x:t>ão</x:t></x:r>'
        '<x:rPh sb="0" eb="1"><x:t>ジョ</x:t></x:rPh></x:is></x:c>'
        '<x:c t="inlineStr"><x:is><x:t xml:space="preserve">Linha 1_x000D_\nLinha 2</x:t></x:is></x:c>'
        '<x:c t="str"><x:f>"Lima"</x:f><x:v>Lima</x:v></x:c></x:row>'
        '<x:row r="5"><x:c r="A5" t="inlineStr"><x:is><x:t>Kátia &amp; Cia</x:t></x:is></x:c>'
        '<x:c r="B5" s="1"><x:v>0</x:v></x:c><x:c r="C5" s="2"><x:v>12345678901</x:v></x:c></x:row>'
        '<x:row r="6"><x:c r="C6" t="b"><x:v>1</x:v></x:c><x:c r="D6" t="e"><x:v>#N/A</x:v></x:c></x:row>'
        '</x:sheetData></x:worksheet>',
        "xl/sheets/second.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>'
        '<row r="2"><c r="B2" t="inlineStr"><is><t>segunda</t></is></c></row>'
        '</sheetData></worksheet>' % SHEET_NS,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text.encode("utf-8"))


def bombs(path, lying_path, total):
    """A workbook whose sheet is `total` bytes of blanks after its start."""
    with zipfile.ZipFile(os.path.join(HERE, "handmade.xlsx")) as source:
        parts = {name: source.read(name) for name in source.namelist() if name != "xl/sheets/first.xml"}
    start = b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
    blanks = b" " * (1 << 20)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in parts.items():
            archive.writestr(name, data)
        with archive.open("xl/sheets/first.xml", "w", force_zip64=True) as sheet:
            sheet.write(start)
            for _ in range(total // len(blanks)):
                sheet.write(blanks)
    # The same entry, its sizes claiming 1 KiB in both headers.
    data = bytearray(open(path, "rb").read())
    name = b"xl/sheets/first.xml"
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo("xl/sheets/first.xml")
    local = info.header_offset
    # The zip64 extra fields hold the real sizes; they go, and the plain
    # fields claim 1 KiB.
    lying = zipfile.ZipFile(lying_path, "w", zipfile.ZIP_DEFLATED)
    lying.close()
    compressed = data[local + 30 + len(name) + struct.unpack_from("<H", data, local + 28)[0]:][:info.compress_size]
    with open(lying_path, "wb") as out:
        entries = []
        with zipfile.ZipFile(path) as archive:
            for other in archive.infolist():
                if other.filename == info.filename:
                    continue
                entries.append((other.filename.encode(), archive.read(other.filename)))
        central = b""
        offset = 0
        blob = b""
        def add(name_bytes, crc, csize, usize, payload, method):
            nonlocal central, blob, offset
            header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, csize, usize, len(name_bytes), 0)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, csize, usize,
                                   len(name_bytes), 0, 0, 0, 0, 0, offset) + name_bytes
            blob += header + name_bytes + payload
            offset = len(blob)
        for entry_name, payload in entries:
            packed = zlib.compressobj(9, zlib.DEFLATED, -15)
            deflated = packed.compress(payload) + packed.flush()
            add(entry_name, zlib.crc32(payload), len(deflated), len(payload), deflated, 8)
        add(name, info.CRC, len(compressed), 1024, bytes(compressed), 8)
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries) + 1, len(entries) + 1, len(central), len(blob), 0)
        out.write(blob + central + end)


class Office:
    """LibreOffice started headless for a script to drive through UNO, for
    the sheets a conversion from CSV cannot make."""

    def __enter__(self):
        import uno
        self.uno = uno
        self.profile = tempfile.mkdtemp(prefix="lo-profile-")
        pipe = "cadastro-fixtures-%d" % os.getpid()
        self.process = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
                                         "--norestore", "--accept=pipe,name=%s;urp;" % pipe],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(1200):
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if self.process.poll() is not None:
                    raise
                time.sleep(0.1)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        return self

    def __exit__(self, *exc):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        self.process.wait(timeout=120)
        shutil.rmtree(self.profile, ignore_errors=True)

    def property(self, name, value):
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    def new_sheet(self, rows):
        document = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                     (self.property("Hidden", True),))
        sheet = document.Sheets.getByIndex(0)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                sheet.getCellByPosition(c, r).setString(value)
        return document, sheet

    def store(self, document, path, filter_name, *properties):
        document.storeToURL(self.uno.systemPathToFileUrl(path),
                            (self.property("FilterName", filter_name),) + properties)
        document.close(True)


def repeated_rows(office, path):
    """The sheet as LibreOffice saves it once its cells are formatted to the
    last column. LibreOffice 7.4 writes equal rows one by one; later versions
    write two equal rows as one row repeated twice, and so does this file:
    LibreOffice's own content with its rows 3 and 4 folded into one."""
    rows = [["Nome", "Emdereco", "Cidade"], ["C", "D"], ["C", "D"], ["C", "D"], [], [], ["C", "D"]]
    document, sheet = office.new_sheet(rows)
    sheet.getCellRangeByName("A1:XFD1048576").CharWeight = 150  # bold
    saved = path + ".saved"
    office.store(document, saved, "calc8")
    with zipfile.ZipFile(saved) as source:
        parts = [(info, source.read(info.filename)) for info in source.infolist()]
    os.remove(saved)
    with zipfile.ZipFile(path, "w") as archive:
        for info, data in parts:
            if info.filename == "content.xml":
                text = data.decode("utf-8")
                row = re.search(r'<table:table-row table:style-name="ro1"><table:table-cell[^>]*><text:p>C</text:p>'
                                r'.*?</table:table-row>', text).group(0)
                assert text.count(row * 3) == 1, "LibreOffice wrote the rows in another shape"
                folded = row + row.replace("<table:table-row ", '<table:table-row table:number-rows-repeated="2" ', 1)
                data = text.replace(row * 3, folded).encode("utf-8")
            archive.writestr(info, data)


def compound_file(path, streams):
    """An OLE compound file (version 3, 512-byte sectors) holding `streams`
    (name to bytes, each padded to whole sectors of at least 4096 bytes so
    that no mini stream is needed), as the programs write a workbook saved
    with a password: an EncryptionInfo and an EncryptedPackage stream."""
    sector = 512
    end_of_chain, fat_sector, free = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    bodies = []
    for name, data in streams.items():
        padded = data + b"\0" * (-len(data) % sector)
        padded += b"\0" * max(0, 4096 - len(padded))
        bodies.append((name, len(data), padded))
    fat = [fat_sector, end_of_chain]  # sector 0: the FAT; sector 1: the directory
    starts = []
    for _, _, padded in bodies:
        count = len(padded) // sector
        starts.append(len(fat))
        fat += [len(fat) + i + 1 for i in range(count - 1)] + [end_of_chain]
    assert len(fat) <= sector // 4
    fat += [free] * (sector // 4 - len(fat))

    def entry(name, kind, child, right, start, size):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBBIII", len(encoded), kind, 1, free, right, child) +
                b"\0" * 16 + struct.pack("<IQQIQ", 0, 0, 0, start, size))

    # The root holds the first stream; each stream the next as its right sibling.
    directory = entry("Root Entry", 5, 1, free, end_of_chain, 0)
    for i, (name, size, _) in enumerate(bodies):
        directory += entry(name, 2, free, i + 2 if i + 1 < len(bodies) else free, starts[i], size)
    directory = directory.ljust(sector, b"\0")
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end_of_chain, 0, end_of_chain, 0) +
              struct.pack("<I", 0) + struct.pack("<I", free) * 108)
    with open(path, "wb") as out:
        out.write(header + struct.pack("<%dI" % len(fat), *fat) + directory +
                  b"".join(padded for _, _, padded in bodies))


def with_password(office, xlsx_path, ods_path):
    """LibreOffice saves an ODS with a password. The XLSX it saves with one
    (LibreOffice 7.4 refuses to through UNO) is an OLE compound file of an
    EncryptionInfo stream and the encrypted zip: made here in that shape."""
    rows = [["Nome", "Emdereco", "Cidade"], ["Ana", "Rua A", "Lima"]]
    document, _ = office.new_sheet(rows)
    office.store(document, ods_path, "calc8", office.property("Password", "segredo"))
    with zipfile.ZipFile(ods_path) as archive:
        assert b"encryption-data" in archive.read("META-INF/manifest.xml"), "the ODS is not encrypted"
    info = struct.pack("<HHI", 4, 4, 0x40) + b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' \
        b'<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption"/>'
    package = struct.pack("<Q", 4096) + os.urandom(4096)
    compound_file(xlsx_path, {"EncryptionInfo": info, "EncryptedPackage": package})


PORTUGUESE_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>pt-BR</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>pt-BR</value></prop></item>
</oor:items>
"""


def shown_csv(workbook, portuguese, work):
    """LibreOffice's CSV of the first sheet, every cell as it shows it, on a
    desktop in English (United States) or in Portuguese (Brazil)."""
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    out = tempfile.mkdtemp(dir=work)
    try:
        if portuguese:
            os.makedirs(os.path.join(profile, "user"))
            with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as settings:
                settings.write(PORTUGUESE_PROFILE)
        environment = dict(os.environ, LC_ALL="pt_BR.UTF-8" if portuguese else "C.UTF-8")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                        "--outdir", out, os.path.join(HERE, workbook)],
                       check=True, stdout=subprocess.DEVNULL, env=environment)
        base = os.path.splitext(workbook)[0]
        shutil.copy(os.path.join(out, base + ".csv"),
                    os.path.join(HERE, workbook + (".pt.csv" if portuguese else ".en.csv")))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    work = tempfile.mkdtemp(prefix="sheet-fixtures-")
    try:
        openpyxl_workbook(os.path.join(HERE, "openpyxl.xlsx"))
        general_numbers(os.path.join(HERE, "general.xlsx"))
        merged_header(os.path.join(HERE, "merged-header.xlsx"))
        formats(os.path.join(HERE, "formats.xlsx"))
        # LibreOffice converts a copy, so that its outputs do not overwrite the source.
        source = os.path.join(work, "libreoffice.xlsx")
        shutil.copy(os.path.join(HERE, "openpyxl.xlsx"), source)
        libreoffice_convert(source, "ods", HERE)
        converted = os.path.join(work, "out")
        os.mkdir(converted)
        libreoffice_convert(os.path.join(HERE, "libreoffice.ods"), "xlsx", converted)
        shutil.copy(os.path.join(converted, "libreoffice.xlsx"), os.path.join(HERE, "libreoffice.xlsx"))
        long_name = os.path.join(work, "long-name.csv")
        with open(long_name, "w", encoding="utf-8") as f:
            f.write("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n\nNome de vinte e um ch,Rua B,Natal\n")
        for extension in ["ods", "xlsx"]:
            profile = tempfile.mkdtemp(prefix="lo-profile-")
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                            "--infilter=CSV:44,34,76,1", "--convert-to", extension, "--outdir", HERE, long_name],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.rmtree(profile, ignore_errors=True)
        with Office() as office:
            repeated_rows(office, os.path.join(HERE, "repeated.ods"))
            with_password(office, os.path.join(HERE, "password.xlsx"), os.path.join(HERE, "password.ods"))
        handmade_workbook(os.path.join(HERE, "handmade.xlsx"))
        # Just over the cap on one part; the lying one needs no such size.
        bombs(os.path.join(HERE, "bomb.xlsx"), os.path.join(work, "unused.xlsx"), (1 << 30) + (1 << 20))
        bombs(os.path.join(work, "unused.xlsx"), os.path.join(HERE, "lying-bomb.xlsx"), 64 << 20)
        # The text of an ODS cell is fixed when it is saved; LibreOffice
        # shows the built-in short date (handmade.xlsx) in US order whatever
        # the desktop, where Excel follows the desktop.
        for workbook in ["openpyxl.xlsx", "libreoffice.xlsx", "libreoffice.ods", "handmade.xlsx", "general.xlsx",
                         "merged-header.xlsx", "formats.xlsx"]:
            shown_csv(workbook, False, work)
        for workbook in ["openpyxl.xlsx", "libreoffice.xlsx", "general.xlsx", "formats.xlsx"]:
            shown_csv(workbook, True, work)
        whole = open(os.path.join(HERE, "openpyxl.xlsx"), "rb").read()
        open(os.path.join(HERE, "truncated.xlsx"), "wb").write(whole[: len(whole) // 2])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
