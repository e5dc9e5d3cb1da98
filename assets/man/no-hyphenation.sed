# Applied to both manual pages once they are made: no word of them is hyphenated, nor broken at a
# hyphen of its own, so that an option, a value, a file's name or a label always stands whole on
# one line. The man macros switch hyphenation on at the page's heading (.TH), so this follows it
# (scdoc's own .nh comes before the heading, and is undone there). .cflags is groff's.
/^\.TH /a\
.nh\
.cflags 0 -\\[hy]\\[em]
