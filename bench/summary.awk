# The benchmark's table from its notes: the instructions of the scan under
# callgrind ("case instructions bytes"), the system calls of one run of each
# command ("case command calls"), then the timed runs ("round case command
# bytes wall user sys peak_kib"). Figures are medians over the rounds;
# ratios are taken pair by pair within a round, then their median. Writes
# the plot's data to plot.scan and plot.typical. scans: the cases of the
# scan alone.

function median(values, n,    i, j, t) {
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
      t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
  return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}

# The median over the rounds of figure f (5 wall, 6 user, 7 system, 8 peak)
# of the command in the case; "NaN" for a command not run in it.
function figure(c, command, f,    r, v, n) {
  n = 0
  for (r = 1; r <= rounds; r++) if ((r, c, command) in wall) v[++n] = value[r, c, command, f]
  return n ? median(v, n) : "NaN"
}

# The median over the rounds of a's figure f divided by b's.
function ratio(c, a, b, f,    r, v, n) {
  n = 0
  for (r = 1; r <= rounds; r++) v[++n] = value[r, c, a, f] / value[r, c, b, f]
  return median(v, n)
}

function row(c, command, note,    w, megabytes) {
  w = figure(c, command, 5)
  megabytes = bytes[c] / 1048576
  printf "%-10s %-15s %8.3f %8.3f %8.3f %9.1f %9.0f %9d  %s\n", c, command, w,
         figure(c, command, 6), figure(c, command, 7), megabytes / w,
         calls[c, command] / megabytes, figure(c, command, 8), note
}

function goal(what, measured, limit, holds) {
  printf "  %-62s %6.2f  (goal %s)  %s\n", what, measured, limit,
         holds ? "met" : "NOT MET"
}

FILENAME == ARGV[1] { per_byte[$1] = $2 / $3; next }
FILENAME == ARGV[2] { calls[$1, $2] = $3; next }
{
  rounds = $1 > rounds ? $1 : rounds
  bytes[$2] = $4
  wall[$1, $2, $3] = 1
  for (f = 5; f <= 8; f++) value[$1, $2, $3, f] = $f
}

END {
  printf "%-10s %-15s %8s %8s %8s %9s %9s %9s  %s\n", "case", "command",
         "wall s", "user s", "sys s", "MB/s", "calls/MB", "peak KiB", "ratio"
  split("kv_inst2-first job-first kv_inst2-next job-next", typical, " ")
  for (i = 1; i <= 4; i++) {
    note = ""
    if (typical[i] ~ /^kv/)
      note = sprintf("%.2f x job wall", ratio("typical", typical[i], "job-" substr(typical[i], 10), 5))
    row("typical", typical[i], note)
    printf "%s %.3f\n", typical[i], figure("typical", typical[i], 5) * 1000 > (plot ".typical")
  }
  cases = split(scans, scan, " ")
  for (i = 1; i <= cases; i++) {
    c = scan[i]
    note = sprintf("%.2f x dd wall", ratio(c, "kv_inst2", "dd", 5))
    if ((1, c, "sed") in wall) note = note sprintf(", %.2f x sed user", ratio(c, "kv_inst2", "sed", 6))
    if (c in per_byte) note = note sprintf(", %.2f instructions/byte", per_byte[c])
    row(c, "kv_inst2", note)
    row(c, "dd", "")
    if ((1, c, "sed") in wall) row(c, "sed", "")
    megabytes = bytes[c] / 1048576
    sed_mbs = sed_user = "NaN"
    if ((1, c, "sed") in wall) {
      sed_mbs = sprintf("%.1f", megabytes / figure(c, "sed", 5))
      sed_user = sprintf("%.4f", figure(c, "sed", 6) / megabytes)
    }
    printf "%s %.1f %.1f %s %.4f %.4f %s %d\n", c,
           megabytes / figure(c, "kv_inst2", 5), megabytes / figure(c, "dd", 5),
           sed_mbs, figure(c, "kv_inst2", 6) / megabytes,
           figure(c, "dd", 6) / megabytes, sed_user,
           figure(c, "kv_inst2", 8) > (plot ".scan")
  }

  n = 0
  for (r = 1; r <= rounds; r++) {
    long_lines = value[r, "long-128M", "kv_inst2", 5] / bytes["long-128M"]
    short_lines = value[r, "short-256M", "kv_inst2", 5] / bytes["short-256M"]
    long_per_short[++n] = long_lines / short_lines
  }
  print ""
  print "goals (" rounds " rounds):"
  m = per_byte["short-16M"]
  goal("16 MB of short lines of 25 bytes: instructions per byte", m, "<= 3.5", m <= 3.5)
  m = per_byte["varied-16M"]
  goal("16 MB of short lines of 10 to 50 bytes: instructions per byte", m, "<= 3.5", m <= 3.5)
  m = per_byte["short-lf-16M"]
  goal("the same with LF ends, 25 bytes: instructions per byte", m, "<= 4.5", m <= 4.5)
  m = per_byte["varied-lf-16M"]
  goal("the same with LF ends, 10 to 50 bytes: instructions per byte", m, "<= 4.5", m <= 4.5)
  m = ratio("short-256M", "kv_inst2", "dd", 5)
  goal("256 MB of short lines: wall time / dd bs=512", m, "<= 1.1", m <= 1.1)
  m = ratio("short-256M", "kv_inst2", "sed", 6)
  goal("256 MB of short lines: user CPU time / sed's", m, "<= 0.5", m <= 0.5)
  m = ratio("varied-256M", "kv_inst2", "dd", 5)
  goal("256 MB of varied short lines: wall time / dd bs=512", m, "<= 1.1", m <= 1.1)
  m = ratio("varied-256M", "kv_inst2", "sed", 6)
  goal("256 MB of varied short lines: user CPU time / sed's", m, "<= 0.5", m <= 0.5)
  m = ratio("short-lf-256M", "kv_inst2", "sed", 6)
  goal("256 MB of short LF lines: user CPU time / sed's on LF lines", m, "<= 0.6", m <= 0.6)
  m = ratio("varied-lf-256M", "kv_inst2", "sed", 6)
  goal("256 MB of varied LF lines: user CPU time / sed's on LF lines", m, "<= 0.6", m <= 0.6)
  m = per_byte["short-utf16-16M"]
  goal("16 MB of short lines in UTF-16: instructions per byte", m, "<= 4.5", m <= 4.5)
  m = ratio("short-utf16-256M", "kv_inst2", "dd", 5)
  goal("256 MB of short lines in UTF-16: wall time / dd bs=512", m, "<= 1.3", m <= 1.3)
  m = median(long_per_short, n)
  goal("lines of 32,000 bytes: time per byte / short lines'", m, "<= 1.2", m <= 1.2)
  m = figure("short-256M", "kv_inst2", 8) / figure("short-30K", "kv_inst2", 8)
  goal("peak memory at 256 MB / at 30 KB", m, "1 +- 0.05", m >= 0.95 && m <= 1.05)
  m = ratio("typical", "kv_inst2-first", "job-first", 5)
  goal("typical first run: wall time / the script's", m, "<= 1.2", m <= 1.2)
}
