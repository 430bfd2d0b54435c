var x = 3.5e-2f + .5 - -7; /* never closed
"str\"ing" 017 42ul
if (a && b) { x <<= 2; }