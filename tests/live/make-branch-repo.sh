#!/bin/sh
# The recordings' CVS repository (PELMOR_BASE_MAKE_REPO builds it), then in module mod a tag
# REL_1 of the trunk as it stands, a branch B1 from it with a change, a file removed and a
# file added on the branch, and after them a trunk change the tag and the branch do not see.
# usage: sh make-branch-repo.sh REPO_DIR WORK_DIR   (both must not exist yet)
set -eu
ROOT=$1; WORK=$2
sh "$PELMOR_BASE_MAKE_REPO" "$ROOT" "$WORK"
export CVSROOT="$ROOT" TZ=UTC LC_ALL=C
umask 022
cd "$WORK"
rm -rf mod
cvs -Q checkout mod
cd mod
cvs -Q tag REL_1
cvs -Q tag -b B1
cvs -Q update -r B1
printf '/* a.c on branch B1 */\n' > a.c
cvs -Q commit -m "a.c changed on B1" a.c
rm README
cvs -Q remove README
cvs -Q commit -m "README removed on B1" README
printf 'only on branch B1\n' > branch-only.txt
cvs -Q add branch-only.txt
cvs -Q commit -m "branch-only.txt added on B1" branch-only.txt
cvs -Q update -A
printf '# Makefile rev 13, after REL_1\n' > Makefile
cvs -Q commit -m "Makefile change after the tag" Makefile
