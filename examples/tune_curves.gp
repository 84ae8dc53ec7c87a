# Draws every trial's validation error of a qvdata tune (NAME.tune.curves:
# a block per trial of "trial sweep error" lines) against the sweeps, on a
# log scale, as a PNG: one line per trial, the chosen among them.
#
#   gnuplot -e "curves='iris.tune.curves'; png='tune_curves.png'" tune_curves.gp
#
# Every setting is optional (these are the defaults); `title` sets the
# heading, `logx=1` puts the sweeps on a log scale too.

if (!exists("curves")) curves = "tune.curves"
if (!exists("png")) png = "tune_curves.png"
if (!exists("title")) title = "Validation error of every trial of " . curves

set terminal pngcairo size 900,600 noenhanced
set output png
set title title
set xlabel "sweeps"
set ylabel "validation error"
set logscale y
if (exists("logx") && logx) set logscale x
set format y "%.0e"
set grid
set key off
stats curves using 1 nooutput
plot for [i=0:STATS_blocks-1] curves index i using 2:3 with lines linewidth 1
