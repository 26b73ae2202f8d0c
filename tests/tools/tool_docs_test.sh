#!/usr/bin/env bash
# The manual page and the bash completion made at build time follow the tool's command
# table: every command `velkaram --help` lists has its section with its --help text, and
# completion offers the commands, their subcommands and their options. The pages
# format without groff warnings (lintian runs the same check on the package).
# Usage: tool_docs_test.sh VELKARAM DOCS_DIR
set -u
tool=$1
docs=$2
fail() { echo "FAIL: $*"; exit 1; }
page="$docs/velkaram.1"
completion="$docs/velkaram.bash-completion"
[ -s "$page" ] && [ -s "$docs/halcyrne.6" ] && [ -s "$completion" ] || fail "the generated files are missing"

commands=$("$tool" --help | awk '/^Commands:/ {on = 1; next} on && /^  [a-z]/ {print $1} on && !/^  / {on = 0}' | grep -vx help)
[ "$(wc -l <<<"$commands")" -gt 10 ] || fail "too few commands in --help: $commands"
for c in $commands; do
    grep -qx ".SS velkaram $(sed 's/-/\\\\-/g' <<<"$c")" "$page" || fail "no section for $c"
    # The section holds the command's --help: its usage line, with roff's minus signs.
    usage=$("$tool" "$c" --help | head -1 | sed 's/-/\\-/g')
    grep -qxF "$usage" "$page" || fail "the section of $c does not hold its --help ($usage)"
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" "$docs/halcyrne.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "groff warns: $warnings"

complete_words() {  # complete_words WORD... : what completing the last word offers
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _velkaram; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$completion" "$@"
}
for c in $commands; do
    complete_words velkaram "${c:0:3}" | grep -qx "$c" || fail "completion does not offer $c"
done
complete_words velkaram help ren | grep -qx render || fail "completion of help's command"
complete_words velkaram render --fr | sort | tr '\n' ' ' | grep -qx -- "--frames --from " || fail "render's options: $(complete_words velkaram render --fr)"
complete_words velkaram new-plugin Disc - | grep -qx -- "-o" || fail "new-plugin's -o"
complete_words velkaram archive p | grep -qx pack || fail "archive's subcommands"
complete_words velkaram archive pack --sc | grep -qx -- "--scramble" || fail "archive pack's options"
[ -z "$(complete_words velkaram render som)" ] || fail "an operand is not left to file completion"
echo ok
