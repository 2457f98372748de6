# Sourced by the benchmarks: makes /tmp/vexalo-bench-10min.mp3 once (10 minutes of 44.1 kHz stereo
# pink noise at 128 kbit/s: a music-like spectrum, so the Huffman and synthesis work is not
# trivial) and sets `song` to it.
song=/tmp/vexalo-bench-10min.mp3
if [ ! -s "$song" ]; then
  wav=$(mktemp /tmp/vexalo-bench-XXXXXX.wav)
  sox -n -r 44100 -b 16 -c 2 "$wav" synth 600 pinknoise gain -8
  lame --quiet --noreplaygain -b 128 -m j "$wav" "$song"
  rm -f "$wav"
fi
