#!/usr/bin/env python3
"""export --separator ';' (in UTF-8 and in Windows-1252) opened by LibreOffice
Calc as a user in Brazil opens it, with ';' as the separator and the file's
encoding, and saved again as plain CSV: every value comes back as it was.
Skipped (77) when LibreOffice is not installed (scripts/install-deps.sh
installs it)."""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
ROWS = [
    ["Nome", "Emdereco", "Cidade"],
    ["João da Silva", "Rua das Flores; 12", "São Paulo"],
    ["Maria \"Mari\" Souza", "Av. Atlântica, 2", "Niterói"],
    ["José Araújo", "Linha 1\nLinha 2", "007"],
    ["Œuvre € Ltda", "", "Curitiba"],
]
# LibreOffice's CSV filter: separator ';' (59), quote '"' (34), the
# encoding's number, from line 1, every column read as text (2).
ENCODINGS = {"utf-8": 76, "windows-1252": 1}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def tool(*args):
    """Runs cadastro-tool; a refusal fails the test with the tool's own words."""
    done = subprocess.run([TOOL, *args], capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"cadastro-tool {' '.join(args)} ended with status {done.returncode}: {done.stderr}")


def main():
    soffice = shutil.which("soffice")
    if not soffice:
        print("SKIP: LibreOffice (soffice) is not installed")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "fonte.csv")
        with open(source, "w", encoding="utf-8", newline="") as f:
            csv.writer(f, lineterminator="\r\n").writerows(ROWS)
        register = os.path.join(folder, "cadastro.xml")
        tool("--file", register, "import", source)
        for encoding, number in ENCODINGS.items():
            exported = os.path.join(folder, f"clientes-{encoding}.csv")
            tool("--file", register, "export", "--separator", ";", "--encoding", encoding, "-o", exported)
            out = os.path.join(folder, "out-" + encoding)
            done = subprocess.run(
                [soffice, f"-env:UserInstallation=file://{folder}/profile", "--headless",
                 f"--infilter=CSV:59,34,{number},1,1/2/2/2/3/2", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out, exported],
                capture_output=True, text=True, timeout=300)
            back = os.path.join(out, os.path.basename(exported))
            if not os.path.exists(back):
                fail(f"LibreOffice did not convert {exported} (status {done.returncode}): {done.stdout} {done.stderr}")
            with open(back, encoding="utf-8", newline="") as f:
                rows = list(csv.reader(io.StringIO(f.read().lstrip("\ufeff"))))
            if rows != ROWS:
                fail(f"{encoding}: LibreOffice read {rows}, not {ROWS}")
    print("ok: LibreOffice reads the ';' export in UTF-8 and Windows-1252 as it was")
    return 0


if __name__ == "__main__":
    sys.exit(main())
