# Draws the learning curve of a training run's error log: sumerror (log
# scale) against the iteration count, as a PNG.
#
#   gnuplot -e "log='error.dat'; png='learning_curve.png'" learning_curve.gp
#
# Every setting is optional (these are the defaults); `title` sets the
# heading, `step=N` draws every N-th record only (for a long log), and
# `logx=1` puts the iterations on a log scale too. While a run goes on, run
# it again to see the curve so far.

if (!exists("log")) log = "error.dat"
if (!exists("png")) png = "learning_curve.png"
if (!exists("title")) title = "Learning curve of " . log
if (!exists("step")) step = 1

set terminal pngcairo size 900,600 noenhanced
set output png
set title title
set xlabel "iterations (sweeps)"
set ylabel "sumerror"
set logscale y
if (exists("logx") && logx) set logscale x
set format y "%.0e"
set grid
set key off
# Each record is the iteration count and sumerror; records end with CR LF,
# which gnuplot reads as blank space.
plot log every step using 1:2 with lines linewidth 2
