# The benchmark's figures as a PNG: gnuplot -e "data='…'; out='…'" plot.gp
set terminal pngcairo size 1400,900 font ",10" noenhanced
set output out
set multiplot layout 2,2 title "kv_inst2 beside dd bs=512, GNU sed and a shell script (medians)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set grid ytics
set key top left

set title "The scan: throughput"
set ylabel "MB/s"
plot data.'.scan' using 2:xtic(1) title "kv_inst2", '' using 3 title "dd bs=512", '' using 4 title "sed"

set title "The scan: user CPU time per MB"
set ylabel "s/MB"
plot data.'.scan' using 5:xtic(1) title "kv_inst2", '' using 6 title "dd bs=512", '' using 7 title "sed"

set title "kv_inst2: peak resident memory"
set ylabel "KiB"
set yrange [0:*]
plot data.'.scan' using 8:xtic(1) title "scan alone"

set title "The whole run on a typical configuration of 30 KB"
set ylabel "ms"
plot data.'.typical' using 2:xtic(1) title "wall time"
unset multiplot
