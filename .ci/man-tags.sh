#!/bin/sh
# Checks the tag of every .TP paragraph of the given manual pages. A .TP
# tag is the one input line after the request: a tag written over two lines
# (".BR ... [ \-o" and then ".IR out ]") renders its first half as the
# heading and starts the paragraph with the rest. Such a split leaves a
# bracket or a parenthesis open on the tag line, or closes one on the
# paragraph's first line that it never opened; a tag line that is missing,
# or is a request that prints nothing, is refused as well.
#   .ci/man-tags.sh PAGE...
# Prints one line per fault, PAGE:LINE: ..., and exits 1 when there is one.
[ $# -gt 0 ] || { echo "usage: man-tags.sh PAGE..."; exit 2; }
LC_ALL=C awk '
  # The text a line prints, as far as brackets go: without the macro name,
  # the quotes and the escapes (\fB, \f(BI, \f[B], \-, \(em, \[u30D5], \*x).
  function text(line) {
    sub(/^[.\047][ \t]*[A-Za-z]+/, "", line)
    gsub(/\\f(\(..|\[[^]]*\]|.)/, "", line)
    gsub(/\\\(../, "", line)
    gsub(/\\\[[^]]*\]/, "", line)
    gsub(/\\\*(\(..|\[[^]]*\]|.)/, "", line)
    gsub(/\\./, "", line)
    gsub(/"/, "", line)
    return line
  }
  # How the line leaves brackets and parentheses: "open" when one is left
  # open, "close" when one is closed that the line did not open, "" else.
  function balance(line,   i, c, square, round) {
    square = 0; round = 0
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "[") square++
      else if (c == "(") round++
      else if (c == "]") { if (--square < 0) return "close" }
      else if (c == ")") { if (--round < 0) return "close" }
    }
    return square > 0 || round > 0 ? "open" : ""
  }
  function fault(message) { printf "%s:%d: %s\n", FILENAME, FNR, message; bad = 1 }
  FNR == 1 { state = "" }
  /^[.\047][ \t]*\\"/ { next }
  state == "tag" {
    if ($0 ~ /^$/ || $0 ~ /^[.\047][ \t]*(PP|LP|P|TP|TQ|IP|HP|SH|SS|RS|RE|br|sp|EX|EE|in|ti|nf|fi)([ \t]|$)/)
      fault("the .TP has no tag line: " $0)
    else if (balance(text($0)) == "open")
      fault("the .TP tag goes on over the next line (a bracket left open): " $0)
    state = "body"; next
  }
  state == "body" {
    if (balance(text($0)) == "close")
      fault("the paragraph starts with the rest of its .TP tag (a bracket closed that it did not open): " $0)
    state = ""
  }
  /^[.\047][ \t]*TP([ \t]|$)/ { state = "tag" }
  END { exit bad }
' "$@"
