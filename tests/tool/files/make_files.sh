#!/usr/bin/env bash
# Makes the CSV files of tests/tool/import_files_test.cpp as the programs that
# offices use write them, and is kept with them so that they can be made
# again: Excel's text (CRLF, quotes only where needed) in its encodings made
# with iconv from the UTF-8 texts below, LibreOffice Calc's own CSV export
# (headless, from the UTF-8 sheet below), and workbooks as an office keeps
# its list (openpyxl, from Debian's python3-openpyxl, then LibreOffice's ODS
# and CSV of them). Run it in this folder.
set -euo pipefail
cd "$(dirname "$0")"
crlf() { sed 's/$/\r/'; }

# Excel set to Portuguese, "CSV (separado por vírgulas)": ';', CRLF, Windows-1252.
crlf <<'TEXT' | iconv -f UTF-8 -t WINDOWS-1252 >excel-ptbr.csv
Nome;Endereço;Cidade
João da Silva;Rua das Flores, 12;São Paulo
"Maria ""Mari"" Souza";"Av. Atlântica; 2";Niterói
José Araújo;;Curitiba
TEXT

# Excel's "CSV UTF-8 (delimitado por vírgulas)": a byte-order mark, ';', CRLF.
{ printf '\xEF\xBB\xBF'; crlf <<'TEXT'; } >excel-utf8.csv
Nome;Endereço;Cidade;Telefone
Beatriz Rocha;Rua do Sol, 9;Recife;81 5555-0303
Carlos Pereira;Av. Atlântica 2;Natal;
TEXT

# Excel's "Texto Unicode": UTF-16LE after its byte-order mark, tabs, CRLF.
{ printf '\xFF\xFE'; printf 'Nome\tEmdereco\tCidade\r\nLuísa Fernandes\tRua Sete, 310\tSalvador\r\nZé 😀\t\tBelém\r\n' | iconv -f UTF-8 -t UTF-16LE; } >excel-unicode.txt

# The same text without its byte-order mark, as some programs save it.
printf 'Nome\tEmdereco\tCidade\r\nLuísa Fernandes\tRua Sete, 310\tSalvador\r\n' | iconv -f UTF-8 -t UTF-16LE >utf16-no-mark.txt

# Google Sheets, "Download as CSV": UTF-8 without a mark, ',', CRLF, no line
# break after the last row.
printf 'Nome,Emdereco,Cidade\r\nAna Paula Souza,"Rua das Flores, 120",São Paulo\r\n"Pedro ""Pepe"" Alves","Rua da Praia,\n45",Porto Alegre' >google-sheets.csv

# A sheet with blank lines, empty rows and the same clients twice (one of
# them already in the register the test starts from).
crlf <<'TEXT' >blank-and-duplicates.csv
Nome;Emdereco;Cidade

Carlos Lima;Av. Brasil;Recife
;;
Ana;Rua A;Lima
  ;  ;
Ana;Rua A;Lima
TEXT

# A value of 21 characters.
crlf <<'TEXT' >long-value.csv
Nome,Emdereco,Cidade
Ana,Avenida das Américas1,Rio de Janeiro
TEXT

# A header in another language.
crlf <<'TEXT' >english-header.csv
Name;Address;City
Ana;Rua A;Lima
TEXT

# LibreOffice Calc: the sheet below exported as CSV, once with its defaults
# (',', UTF-8) and once as set for a Brazilian Excel (';', Windows-1252).
sheet=$(mktemp -d)
trap 'rm -rf "$sheet"' EXIT
cat >"$sheet/libreoffice.csv" <<'TEXT'
Nome,Endereço,Cidade,Telefone
Luísa Fernandes,"Rua Sete, 310",Salvador,71 5555-0404
"Ana ""Aninha"" Lima",Rua A,São Luís,
TEXT
export HOME=$sheet
soffice --headless --infilter='CSV:44,34,76,1' --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' \
  --outdir "$sheet/out" "$sheet/libreoffice.csv" >/dev/null 2>&1
cp "$sheet/out/libreoffice.csv" libreoffice.csv
soffice --headless --infilter='CSV:44,34,76,1' --convert-to 'csv:Text - txt - csv (StarCalc):59,34,1,1' \
  --outdir "$sheet/out1252" "$sheet/libreoffice.csv" >/dev/null 2>&1
cp "$sheet/out1252/libreoffice.csv" libreoffice-1252.csv

# An office's list as it keeps it: a title (merged over the columns, bold)
# and a blank row above the header; and a workbook whose first sheet is a
# summary, the clients on the second. openpyxl writes the XLSX; LibreOffice
# saves the ODS of both and the CSV of the first as Excel set to Portuguese
# does (';', Windows-1252), keeping the title's row and the blank one.
/usr/bin/python3 - <<'PYTHON'
import openpyxl
from openpyxl.styles import Font

def clients(sheet):
    sheet.append(["Nome", "Endereço", "Cidade", "Telefone"])
    sheet.append(["Beatriz Rocha", "Rua do Sol, 9", "Recife", "81 5555-0303"])
    sheet.append(["Carlos Pereira", "Av. Atlântica 2", "Natal", None])

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Clientes"
sheet["A1"] = "Clientes do escritório"
sheet["A1"].font = Font(bold=True, size=14)
sheet.merge_cells("A1:D1")
sheet.append([])
clients(sheet)
book.save("titled.xlsx")

book = openpyxl.Workbook()
summary = book.active
summary.title = "Resumo"
summary.append(["Total de clientes", 2])
summary.append(["Atualizado em", "03/01/2027"])
clients(book.create_sheet("Clientes"))
book.save("summary-first.xlsx")
PYTHON
for workbook in titled summary-first; do
  soffice -env:UserInstallation=file://"$sheet/profile" --headless --convert-to ods --outdir "$sheet/ods" \
    "$workbook.xlsx" >/dev/null 2>&1
  cp "$sheet/ods/$workbook.ods" .
done
soffice -env:UserInstallation=file://"$sheet/profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):59,34,1,1' --outdir "$sheet/titled" titled.xlsx >/dev/null 2>&1
cp "$sheet/titled/titled.csv" titled.csv
