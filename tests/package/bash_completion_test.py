#!/usr/bin/env python3
"""Types partial sievix-cli command lines into a real interactive bash and presses Tab.

    bash_completion_test.py [--completion FILE] [--help-of PROGRAM]

With --completion, bash-completion is loaded and FILE is sourced, as when it is being
developed. Without it, bash-completion alone must find the completion of an installed
sievix-cli by itself. With --help-of, every option that PROGRAM's --help names must also be
offered when "--" or "-" is completed.
"""
import argparse
import os
import pathlib
import pty
import re
import select
import shlex
import subprocess
import sys
import tempfile
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
MARK = "@@line:"
TIMEOUT = 15

# (typed, the command line after one Tab). Lines run in a folder that holds the files below.
CASES = [
    ("sievix-cli --no-p", "sievix-cli --no-progress "),
    ("sievix-cli --case", "sievix-cli --case-sensitive "),
    ("sievix-cli --not-c", "sievix-cli --not-contain="),  # TEXT follows without a blank
    ("sievix-cli --line", "sievix-cli --line-ends="),
    ("sievix-cli --line-ends=l", "sievix-cli --line-ends=lf "),
    ("sievix-cli --line-ends=a", "sievix-cli --line-ends=auto "),
    ("sievix-cli --line-ends=x", "sievix-cli --line-ends=x"),
    ("sievix-cli --contain=error --and --eq", "sievix-cli --contain=error --and --equal="),
    ("sievix-cli --not-m", "sievix-cli --not-match="),  # PATTERN follows without a blank
    ("sievix-cli --match inp", "sievix-cli --match inp"),  # a free PATTERN, not a file
    ("sievix-cli --match -- --f", "sievix-cli --match -- --force "),  # "--" was the PATTERN
    ("sievix-cli -q inp", "sievix-cli -q input\\ file.txt "),
    ("sievix-cli --contain=x input\\ file.txt o", "sievix-cli --contain=x input\\ file.txt other.log "),
    ("sievix-cli --contain inp", "sievix-cli --contain inp"),  # a free TEXT, not a file
    ("sievix-cli --contain -- --f", "sievix-cli --contain -- --force "),  # "--" was the TEXT
    ("sievix-cli --equal=a -- --f", "sievix-cli --equal=a -- --flag.txt "),  # after "--": files
    ("sievix-cli --line-ends inp", "sievix-cli --line-ends inp"),  # the value needs "="
    ("sievix-cli --decompress=n", "sievix-cli --decompress=never "),
    ("sievix-cli --decompress-m", "sievix-cli --decompress-memory="),
    ("sievix-cli --decompress-memory=2G inp", "sievix-cli --decompress-memory=2G input\\ file.txt "),
    ("sievix-cli --encoding=utf-16l", "sievix-cli --encoding=utf-16le "),
    ("sievix-cli --encoding=windows-1252 inp", "sievix-cli --encoding=windows-1252 input\\ file.txt "),
    ("sievix-cli --max", "sievix-cli --max-line="),
    ("sievix-cli --max-line=64K", "sievix-cli --max-line=64K"),  # a free SIZE
    ("sievix-cli --max-line=64K inp", "sievix-cli --max-line=64K input\\ file.txt "),
    ("sievix-cli --summ", "sievix-cli --summary="),
    ("sievix-cli --summary=j", "sievix-cli --summary=json "),
    ("sievix-cli --part=2/4", "sievix-cli --part=2/4"),  # a free K/N
    ("sievix-cli --part=2/4 inp", "sievix-cli --part=2/4 input\\ file.txt "),
    ("sievix-cli --outp", "sievix-cli --output="),
    ("sievix-cli --output=oth", "sievix-cli --output=other.log "),
    ("sievix-cli -o oth", "sievix-cli -o other.log "),
    ("sievix-cli -o -- --f", "sievix-cli -o -- --force "),  # "--" was the OUTPUT
    ("sievix-cli -o x.log inp", "sievix-cli -o x.log input\\ file.txt "),
]
FILES = ["input file.txt", "other.log", "--flag.txt"]
# (typed, words bash must list when the completion is ambiguous)
LISTS = [
    ("sievix-cli --line-ends=", {"auto", "cr", "lf"}),
    ("sievix-cli --c", {"--contain=", "--case-sensitive"}),
]
ANSI = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|[()][0-9A-Za-z]|[=>])")


class Bash:
    """An interactive bash on a pseudo-terminal; C-x C-p prints the line being edited."""

    def __init__(self, folder, completion):
        rc = folder / "bashrc"
        lines = [
            "PS1='$ '",
            "bind 'set enable-bracketed-paste off'",
            "bind 'set show-all-if-ambiguous on'",
            "bind 'set completion-display-width 0'",  # one candidate a line
            "bind 'set page-completions off'",
            "bind 'set completion-query-items 0'",
            f". {shlex.quote(BASH_COMPLETION)}",
        ]
        if completion:
            lines.append(f". {shlex.quote(str(completion))}")
        lines.append(f"bind -x '\"\\C-x\\C-p\": printf \"{MARK}%s@@\\n\" \"$READLINE_LINE\"'")
        rc.write_text("\n".join(lines) + "\n")
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(folder),
            "TERM": "dumb",
            "LANG": "C.UTF-8",
            "INPUTRC": "/dev/null",
        }
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder / "files")
            os.execve("/bin/bash", ["bash", "--noprofile", "--rcfile", str(rc), "-i"], environment)
        self.seen = ""
        self.run_to_mark("")  # the rc file has been read

    def send(self, text):
        os.write(self.fd, text.encode())

    def run_to_mark(self, keys):
        """Sends keys, then asks for the edited line; returns (line, what bash printed)."""
        self.send(keys + "\x18\x10")
        deadline = time.monotonic() + TIMEOUT
        printed = ""
        while True:
            match = re.search(re.escape(MARK) + r"(.*?)@@\r?\n", ANSI.sub("", printed))
            if match:
                return match.group(1), ANSI.sub("", printed)[: match.start()]
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("bash did not answer; it printed: " + repr(printed[-500:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                printed += os.read(self.fd, 4096).decode(errors="replace")

    def clear(self):
        self.send("\x01\x0b")  # C-a C-k: empty the line

    def close(self):
        self.send("\x04")
        os.close(self.fd)
        os.waitpid(self.pid, 0)


def help_options(program):
    """Every option that PROGRAM --help names."""
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*=?)", text))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--completion", type=pathlib.Path)
    parser.add_argument("--help-of")
    arguments = parser.parse_args()
    if not pathlib.Path(BASH_COMPLETION).exists():
        sys.exit(f"bash_completion_test: {BASH_COMPLETION} is missing (Debian: bash-completion)")

    failures = []
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name)
        (folder / "files").mkdir()
        for file in FILES:
            (folder / "files" / file).write_text("x\n")
        completion = arguments.completion.resolve() if arguments.completion else None
        bash = Bash(folder, completion)
        try:
            for typed, expected in CASES:
                line, _ = bash.run_to_mark(typed + "\t")
                if line != expected:
                    failures.append(f"{typed!r} + Tab gave {line!r}, expected {expected!r}")
                bash.clear()
            lists = list(LISTS)
            if arguments.help_of:
                wanted = {option.rstrip("=") for option in help_options(arguments.help_of)}
                lists += [("sievix-cli --", {o for o in wanted if o.startswith("--")}),
                          ("sievix-cli -", {o for o in wanted if not o.startswith("--")})]
            for typed, expected in lists:
                _, printed = bash.run_to_mark(typed + "\t")
                offered = {word.rstrip("=") for word in printed.split()}
                missing = {word.rstrip("=") for word in expected} - offered
                if missing:
                    failures.append(f"{typed!r} + Tab did not offer {sorted(missing)}")
                bash.clear()
        finally:
            bash.close()
    for failure in failures:
        print("bash_completion_test:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"bash_completion_test: ok ({len(CASES) + len(LISTS)} lines completed)")


if __name__ == "__main__":
    main()
