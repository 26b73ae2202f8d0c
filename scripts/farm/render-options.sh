# Sourced by the render recipes. split_render_options ARG...: the render options with
# --video taken out (every shard gets a segment of its own), into the globals
#   pass      the options every shard gets (an array)
#   video     the --video file, or empty
#   out_dir   the --out folder, or empty
#   replace   1 when --replace was given
# and refuses --shard and a missing or double output through the caller's die_usage.
split_render_options() {
  pass=() video="" out_dir="" replace=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --video) [ $# -ge 2 ] || die_usage "--video needs a file name"; video="$2"; shift 2 ;;
      --out) [ $# -ge 2 ] || die_usage "--out needs a folder"; out_dir="$2"; pass+=("$1" "$2"); shift 2 ;;
      --shard) die_usage "the shards are this script's to choose; leave out --shard" ;;
      --replace) replace=1; pass+=("$1"); shift ;;
      *) pass+=("$1"); shift ;;
    esac
  done
  [ -n "$video" ] || [ -n "$out_dir" ] || die_usage "--out DIR or --video OUT is required"
  [ -z "$video" ] || [ -z "$out_dir" ] || die_usage "--out and --video do not go together"
}
