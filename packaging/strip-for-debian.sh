#!/bin/sh
# The strip of the Debian packages: as Debian's own tools strip, also without
# the compiler's name that its start-up objects leave in .comment.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
