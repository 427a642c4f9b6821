#!/usr/bin/env bash
# check-manual.sh PCXCONV MANUAL: the manual page and `pcxconv --help` agree.
# Every subcommand and option of the help text is in the manual, every option
# the manual describes is in the help text, the manual names the version
# `pcxconv --version` prints, and groff reads the page without a warning.
set -euo pipefail
pcxconv="$1"
manual="$2"
failed=0
complain() { echo "$manual: $*" >&2; failed=1; }

help="$("$pcxconv" --help)"
version="$("$pcxconv" --version)"
# The page as plain words: no font changes, hyphens as typed.
text="$(sed -e 's/\\f[BIRP]//g' -e 's/\\(em/-/g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$manual")"

# option_words: the options (-x, --name) that appear as words in stdin.
option_words() {
  grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]+//' | sort -u
}

has_word() { grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|$)" <<< "$2"; }

for option in $(option_words <<< "$help"); do
  has_word "$option" "$text" || complain "does not describe $option"
done
for command in $(grep -oE '^ *pcxconv [a-z]+' <<< "$help" | awk '{print $2}' | sort -u); do
  grep -qE "^\.SS $command\b" <<< "$text" || complain "has no section for the command $command"
done

# The options the page describes: the lines that open its tagged paragraphs.
described="$(awk '/^\.TP/ { getline; print }' <<< "$text" | option_words)"
for option in $described; do
  has_word "$option" "$help" || complain "describes $option, which --help does not know"
done

number="$(grep -oE '[0-9]+\.[0-9]+\.[0-9]+' <<< "$version" | head -n 1)"
grep -E '^\.TH ' <<< "$text" | grep -qF "$number" || complain "is not the page of version $number"

warnings="$(groff -man -ww -z -Tutf8 "$manual" 2>&1)"
[[ -z "$warnings" ]] || complain "groff warns: $warnings"
exit "$failed"
