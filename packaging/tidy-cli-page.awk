# Tidies help2man's page of curvequant-cli --help, whose sections help2man
# takes for running text: each command becomes a tagged paragraph with its
# name in bold, the examples stay one to a line, and the exit status gets a
# section of its own. Nothing is hyphenated: options must read as typed.

# Ends the no-fill block of the examples before anything that starts anew.
function end_examples() {
  if (examples_open) { print ".fi"; examples_open = 0 }
}

/^\.TH / { print; print ".nh"; next }
/^\.S[HS] / { end_examples(); in_commands = ($0 == ".SS \"Commands:\""); in_examples = ($0 == ".SH EXAMPLES") }

in_commands && /^\.IP$/ { pending_ip = 1; next }
pending_ip {
  pending_ip = 0
  # A command's synopsis starts with its lower-case name; its description
  # goes on in the same tagged paragraph.
  if ($0 ~ /^[a-z]+( |$)/) {
    print ".TP"
    sub(/^[a-z]+/, "\\fB&\\fR")
  }
  print
  next
}

in_examples && /^\.IP$/ { print; print ".nf"; examples_open = 1; next }
/^\.PP$/ { end_examples(); pending_pp = 1; next }
pending_pp {
  pending_pp = 0
  if (sub(/^Exit status: */, "")) print ".SH \"EXIT STATUS\""
  else print ".PP"
}

{ print }
END { end_examples() }
