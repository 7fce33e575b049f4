#!/usr/bin/env python3
"""cadastro-tool run as a user runs it, in a folder of its own, under the
locales a Brazilian desktop and an English one have. Under pt_BR.UTF-8 (by
whichever variable gettext reads) the help, a wrong usage, an import refusal,
an import's summary, check's report and history's listing (its columns lined
up by characters) are in Portuguese; under the C locale, also when
LANGUAGE asks for Portuguese (gettext ignores it there), every byte is what
the program writes without any locale set. Skipped (77) when the machine
lacks the locale pt_BR.UTF-8 (scripts/install-deps.sh makes it)."""
import os
import re
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]

# Each command with lines that its Portuguese run must show (a text, or a
# pattern the whole line must match), on standard output (out) or error
# (err), and its exit status.
COMMANDS = [
    (["--help"], 0, "out", [
        "Lê e grava o cadastro de clientes do Cadastro pela linha de comando: exporta os",
        "Uso: cadastro-tool [OPÇÕES] COMANDO",
        "Status de saída:",
    ]),
    # An accented name, its description lined up by characters.
    (["import", "--help"], 0, "out", [
        "Uso: cadastro-tool import [OPÇÕES] ARQUIVO",
        re.compile(r"  ARQUIVO OBRIGATÓRIO {9}\S.*"),
    ]),
    (["imprimir"], 2, "err", [
        "cadastro-tool: imprimir não é um comando; os comandos são export, import, history, check, erase, init, push, pull e send",
        "Execute 'cadastro-tool --help' para saber como usá-lo.",
    ]),
    (["import", "errado.csv"], 1, "err", [
        "Nada importado: 1 problema em errado.csv; cadastro.xml não foi alterado.",
    ]),
    (["import", "novos.csv"], 0, "out", [
        "Adicionados 2 clientes de novos.csv em cadastro.xml; agora ele tem 4 clientes.",
    ]),
    (["check"], 0, "out", [
        "cadastro.xml: um cadastro que a janela abre",
        "  clientes:               2",
    ]),
    (["history", "bea"], 0, "out", [
        "  #1  incluído  Beatriz Rocha | Rua do Sol, 9 | Recife",
    ]),
]

PORTUGUESE = [
    {"LANG": "pt_BR.UTF-8"},
    {"LANG": "C", "LC_MESSAGES": "pt_BR.UTF-8"},
    {"LANG": "en_US.UTF-8", "LC_ALL": "pt_BR.UTF-8"},
    {"LANG": "pt_BR.UTF-8", "LANGUAGE": "pt_BR:en"},
]
ENGLISH = [
    {"LC_ALL": "C"},
    {"LANG": "C.UTF-8"},
    {"LANG": "pt_BR.UTF-8", "LC_ALL": "C"},
    {"LC_ALL": "C", "LANGUAGE": "pt_BR"},
]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def has_locale():
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return any(name.lower().replace("-", "") == "pt_br.utf8" for name in names)


def run(folder, args, locale):
    """The command in a fresh copy of the folder's files, so that every run
    finds the same register; returns (status, out, err) as bytes."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    env.update(locale)
    with tempfile.TemporaryDirectory(dir=folder) as work:
        for name in ("errado.csv", "novos.csv", "cadastro.xml"):
            with open(os.path.join(folder, name), "rb") as f, open(os.path.join(work, name), "wb") as g:
                g.write(f.read())
        done = subprocess.run([TOOL] + args, cwd=work, env=env, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def main():
    if not has_locale():
        print("SKIP: the locale pt_BR.UTF-8 is not on this machine")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "errado.csv"), "w") as f:
            f.write("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n" + "Nome de mais de vinte letras,,\n")
        with open(os.path.join(folder, "novos.csv"), "w") as f:
            f.write("Nome,Emdereco,Cidade\nEduarda Lins,\"Rua da Aurora, 5\",Recife\nCarlos,,Natal\n")
        # The register every run starts from: two other clients.
        with open(os.path.join(folder, "antigos.csv"), "w") as f:
            f.write("Nome,Emdereco,Cidade\nBeatriz Rocha,\"Rua do Sol, 9\",Recife\nDaniel,,Belém\n")
        subprocess.run([TOOL, "import", "antigos.csv"], cwd=folder, check=True, capture_output=True)
        for args, status, stream, lines in COMMANDS:
            baseline = run(folder, args, {})
            if baseline[0] != status:
                fail(f"{args}: status {baseline[0]} without a locale, not {status}")
            for locale in ENGLISH:
                if run(folder, args, locale) != baseline:
                    fail(f"{args} under {locale}: the output differs from the run without a locale")
            for locale in PORTUGUESE:
                got_status, out, err = run(folder, args, locale)
                text = (out if stream == "out" else err).decode("utf-8")
                if got_status != status:
                    fail(f"{args} under {locale}: status {got_status}, not {status}")
                for line in lines:
                    shown = text.splitlines()
                    if not (line in shown if isinstance(line, str) else any(map(line.fullmatch, shown))):
                        fail(f"{args} under {locale}: no line {line!r} in:\n{text}")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
