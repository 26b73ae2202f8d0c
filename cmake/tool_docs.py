#!/usr/bin/env python3
"""Writes the manual pages velkaram.1 and halcyrne.6 and the bash completion of
velkaram from what the built programs print for --help: the command list of
`velkaram --help` (the tool's command table), each command's own help and that of
its subcommands. A command added to the table gets its section and its completion
at the next build, and a page can never say other than --help.

Usage: tool_docs.py VELKARAM HALCYRNE VERSION PLUGIN_DIR OUT_DIR
(PLUGIN_DIR: where the installed tool finds the installed plugins)
"""
import os
import re
import subprocess
import sys

COMMAND_LINE = re.compile(r"^  ([a-z][a-z0-9-]*)(?: [^ ].*?)?\s{2,}\S")
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")


def run_help(program, *words):
    # The help of a command, as a user sees it; C locale so the text is the program's own.
    env = dict(os.environ, LC_ALL="C")
    done = subprocess.run([program, *words, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, check=False)
    if done.returncode != 0:
        sys.exit(f"tool_docs.py: '{' '.join([os.path.basename(program), *words])} --help' failed "
                 f"({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8", errors="replace")


def listed_commands(text):
    """(name, summary) of each line of the "Commands:" block."""
    commands, inside = [], False
    for line in text.splitlines():
        if line.rstrip() == "Commands:":
            inside = True
            continue
        if inside:
            if not line.startswith("  "):
                if commands:
                    break
                continue
            match = COMMAND_LINE.match(line)
            if match and match.group(1) != "help":
                summary = re.split(r"\s{2,}", line.strip(), maxsplit=1)
                commands.append((match.group(1), summary[1] if len(summary) > 1 else ""))
    return commands


def roff_text(text):
    """Help text as preformatted roff lines."""
    out = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


def roff_words(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def write(path, text):
    # Beside the target, then renamed: a build stopped half-way leaves no half page.
    temp = path + ".partial"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, path)


def velkaram_page(main_help, sections, version, plugin_dir):
    intro = main_help.split("Commands:")[0]
    intro = "\n".join(l for l in intro.splitlines() if not l.startswith("Usage:")).strip()
    page = [
        f'.TH VELKARAM 1 "" "velkaram {version}" "User Commands"',
        ".SH NAME",
        "velkaram \\- tools for the demo system: build, inspect, render and preview demos",
        ".SH SYNOPSIS",
        ".B velkaram",
        ".I COMMAND",
        "[\\fIoptions\\fR]",
        ".br",
        ".B velkaram help",
        "[\\fICOMMAND\\fR]",
        ".br",
        ".B velkaram",
        "\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR",
        ".SH DESCRIPTION",
        roff_words(intro),
        "Each command has a section below, with the text",
        ".B velkaram",
        ".I COMMAND",
        ".B \\-\\-help",
        "prints.",
        ".SH COMMANDS",
    ]
    for words, summary, text in sections:
        page.append(".SS " + roff_words("velkaram " + " ".join(words)))
        if summary:
            page.append(roff_words(summary[0].upper() + summary[1:]) + ".")
        page += [".PP", ".nf", roff_text(text), ".fi"]
    page += [
        ".SH FILES",
        ".TP",
        ".I " + roff_words(plugin_dir),
        "The plugin libraries installed with the tool. A command that is given no",
        ".B \\-\\-plugins",
        "folder and finds no folder",
        ".I plugins",
        "where it looks first loads these; the folder is found from the tool's own",
        "location, never from the current folder.",
        ".SH SEE ALSO",
        ".BR halcyrne (6)",
        "",
    ]
    return "\n".join(page)


def halcyrne_page(text, version):
    return "\n".join([
        f'.TH HALCYRNE 6 "" "velkaram {version}" "Games"',
        ".SH NAME",
        "halcyrne \\- the demo player",
        ".SH SYNOPSIS",
        ".B halcyrne",
        "[\\fIoptions\\fR]",
        ".SH DESCRIPTION",
        "Plays the demo appended to its own file, or the document",
        ".I demo.dmo",
        "with the plugin libraries in the folder",
        ".I plugins",
        "of the current folder. What",
        ".B halcyrne \\-\\-help",
        "prints:",
        ".PP",
        ".nf",
        roff_text(text),
        ".fi",
        ".SH SEE ALSO",
        ".BR velkaram (1)",
        "",
    ])


def completion(commands, options, subcommands):
    names = " ".join(name for name, _ in commands)
    lines = [
        "# bash completion for velkaram, made from its --help texts.",
        "_velkaram()",
        "{",
        "    local cur=${COMP_WORDS[COMP_CWORD]} words",
        "    COMPREPLY=()",
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then",
        f"        words=\"{names} help --help --version\"",
        "    else",
        "        # Past the command, a word that is not an option is a file: bash's own",
        "        # completion (complete -o default) takes it.",
        "        local files=1",
        "        case ${COMP_WORDS[1]} in",
        f"            help) [ \"$COMP_CWORD\" -eq 2 ] && {{ words=\"{names}\"; files=; }} ;;",
    ]
    for name, _ in commands:
        subs = " ".join(subcommands.get(name, []))
        opts = " ".join(sorted(options.get(name, set())))
        if subs:
            lines.append(f"            {name}) if [ \"$COMP_CWORD\" -eq 2 ]; then words=\"{subs}\"; files=; "
                         f"else words=\"{opts}\"; fi ;;")
        else:
            lines.append(f"            {name}) words=\"{opts}\" ;;")
    lines += [
        "        esac",
        "        [ -n \"$files\" ] && [[ $cur != -* ]] && return",
        "    fi",
        "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))",
        "}",
        "complete -o default -F _velkaram velkaram",
        "",
    ]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    velkaram, halcyrne, version, plugin_dir, out = sys.argv[1:]
    main_help = run_help(velkaram)
    commands = listed_commands(main_help)
    if not commands:
        sys.exit("tool_docs.py: 'velkaram --help' lists no commands")
    sections, options, subcommands = [], {}, {}
    for name, summary in commands:
        text = run_help(velkaram, name)
        sections.append(([name], summary, text))
        opts = set(OPTION.findall(text))
        subs = listed_commands(text)
        subcommands[name] = [sub for sub, _ in subs]
        for sub, sub_summary in subs:
            sub_text = run_help(velkaram, name, sub)
            sections.append(([name, sub], sub_summary, sub_text))
            opts |= set(OPTION.findall(sub_text))
        options[name] = opts
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "velkaram.1"), velkaram_page(main_help, sections, version, plugin_dir))
    write(os.path.join(out, "halcyrne.6"), halcyrne_page(run_help(halcyrne), version))
    write(os.path.join(out, "velkaram.bash-completion"), completion(commands, options, subcommands))


if __name__ == "__main__":
    main()
